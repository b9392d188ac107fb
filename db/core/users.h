#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

namespace nomivar::db {

// Salted slow hash of a password (argon2id, as a self-describing text).
QString hashPassword(const QString &password);
bool isPasswordHash(const QString &stored);
bool verifyPassword(const QString &stored, const QString &typed);

// The login rule: the emp row whose code and password match and whose
// Activo is 1. A row that still holds a clear password is accepted by the
// old comparison and re-hashed on the spot (when the column is wide enough).
// Returns nothing for a wrong code or password or an inactive user.
std::optional<User> authenticate(const QSqlDatabase &db, const QString &code, const QString &password);

// The columns of emp an operator's account may read (all but the
// password's), quoted and separated by commas, for a select list.
QString readableUserColumns(const QSqlDatabase &db);

// Reads one user row (any Activo) into a User.
std::optional<User> loadUser(const QSqlDatabase &db, const QString &code);

// Inserts a user with the defaults of a new row (active, not programmer,
// every permission flag 0) and the password hashed. Throws DbError.
void createUser(const QSqlDatabase &db, const QString &code, const QString &name,
                const QString &password, bool programmer = false);

// The user row `emp` with code :codemp, without the password column: the
// password is written only as a hash, by its own statement. A new row is
// active, not a programmer and holds no permission.
std::unique_ptr<Dataset> makeUserDataset(Session &session);

// Makes sure the password column holds `length` characters, widening it as
// upgrade 30 does on a database that has not had it; throws DbError with a
// clear message when it cannot. A hash is never cut.
void ensurePasswordColumnFits(const QSqlDatabase &db, int length);
// The longest text hashPassword() can give.
int passwordHashMaxLength();

// Replaces a user's password with the hash of `password` (widening the
// column first when needed). Throws DbError.
void setPassword(const QSqlDatabase &db, const QString &code, const QString &password);

} // namespace nomivar::db
