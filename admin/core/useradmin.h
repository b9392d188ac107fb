#pragma once
#include "db/core/session.h"

#include <QList>
#include <QString>

namespace nomivar::admin {

// The users of the system as the users window keeps them, for the command
// line: every operation asks for permission 5 first (RuleError with the
// standard refusal otherwise), and a programmer's row is touched only by a
// programmer, as the window's user picker never offers one to anybody else.

struct UserSummary
{
    QString code;
    QString name;
    bool active = false;
    bool programmer = false;
    QList<int> granted;   // permission codes whose flag is set, ascending
};

// Every user, ordered by name.
QList<UserSummary> listUsers(const db::Session &session);

// Permission codes the users window offers a check box for (2 to 19).
bool isGrantableCode(int code);

// A new user with the values of a new row (active, no permissions), the
// password hashed and the `grant` flags set. Refuses an empty code, name or
// password, a code in use, a code outside isGrantableCode(), and
// `programmer` unless the logged-in user is one.
void addUser(const db::Session &session, const QString &code, const QString &name, const QString &password,
             bool programmer, const QList<int> &grant);

// Replaces the password (hashed; the column is widened first on a database
// without upgrade 30). Refuses an empty password and an unknown user.
void changePassword(const db::Session &session, const QString &code, const QString &password);

// Sets Activo to 0: the user can no longer log in, and his account on the
// server is locked.
void disableUser(const db::Session &session, const QString &code);

// Lifts the lock that failed logins left on the user's account.
void unlockUser(const db::Session &session, const QString &code);

} // namespace nomivar::admin
