#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace nomivar::db {

// Each system user logs in to the server with an account of his own,
// "<database>.<code>", whose rights are the database roles of his
// permissions ("<database>.planilla_lectura" ...), held through a role of
// his own ("<database>#<code>"). The routines that manage them (upgrade 40)
// run with the rights of the administrator's account that installed them.

QString operatorAccount(const QString &database, const QString &code);
// The account the login uses, before anybody is connected, to learn whether
// an account is locked and to record a failed attempt. It has no password
// and may call those two routines only.
QString gateAccount(const QString &database);

// The server's stored form of a password (mysql_native_password): the
// routines get this, so the password itself never travels in a statement.
QString serverPasswordHash(const QString &password);

// Whether the database of `db` keeps its users as server accounts (upgrade
// 40 went through).
bool hasOperatorAccounts(const QSqlDatabase &db);

// Gives user `code` (a row of emp) his account with `password`, or a new
// password to the one he has, and the roles of his permissions. Commits any
// open transaction (the server does for account statements). Throws DbError.
void setAccountPassword(const QSqlDatabase &db, const QString &code, const QString &password);
// Brings the account's roles and lock in line with the user row: the roles
// of the flags he holds (every role for a programmer), locked when inactive.
void syncAccount(const QSqlDatabase &db, const QString &code);
// Lifts a lock left by failed logins.
void unlockAccount(const QSqlDatabase &db, const QString &code);

// Login records and lockout. lockedUntil() lifts a lock whose time is over
// and returns when the current one ends (nothing: not locked).
std::optional<QDateTime> lockedUntil(const QSqlDatabase &db, const QString &code);
void recordFailedLogin(const QSqlDatabase &db, const QString &code);
void recordLogin(const QSqlDatabase &db, const QString &code);

// Drops every account and role of `database` (its users', its roles and
// its gate); for a database that is being removed. Throws DbError.
void dropAccounts(const QSqlDatabase &db, const QString &database);

} // namespace nomivar::db
