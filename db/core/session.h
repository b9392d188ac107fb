#pragma once
#include "db/core/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace nomivar::db {

// The refusal every guarded operation shows when the user lacks a permission.
inline QString permissionRefusal()
{
    return QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ...");
}

// The logged-in user, as read from emp at login.
struct User
{
    QString code;           // emp.codemp
    QString name;           // emp.Nombre
    bool programmer = false;
    std::array<QVariant, 20> flags; // flags[1..19] = op1..op19, raw values (NULL stays NULL)
};

// One open payroll database and whoever logged in to it: the main connection,
// the user, and the program-wide values every service reads. Passed to every
// service that needs it; there is no global instance.
class Session
{
public:
    Session() = default;
    Session(const QString &connectionName, const ConnectionParams &params);

    QSqlDatabase db() const;
    QString connectionName() const { return m_connectionName; }
    const ConnectionParams &params() const { return m_params; }
    bool isOpen() const;

    const std::optional<User> &user() const { return m_user; }
    void setUser(const User &user) { m_user = user; }
    void clearUser() { m_user.reset(); }

    // Permission test. Returns whether the user holds `code` (1..19); a
    // programmer holds every code; NULL, 0 or a missing flag is a refusal.
    // With `withMessage` a refusal throws RuleError(permissionRefusal()).
    bool detPermiso(int code, bool withMessage = true) const;

    // Program-wide values.
    QString directorioArranque;   // executable folder with trailing separator, set at login
    int iFiltro = 0;              // format group of new formatosvarios rows
    bool b_mpla = false;          // header edit allowed without permission 8
    bool actualizando = false;    // bulk re-save running: lifts the historic lock of lines

private:
    QString m_connectionName;
    ConnectionParams m_params;
    std::optional<User> m_user;
};

// Holds a flag set for the lifetime of a scope and restores it afterwards,
// whatever way the scope is left.
class FlagGuard
{
public:
    FlagGuard(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

// All-or-nothing database work: begins on construction, commit() makes it
// stick, leaving the scope otherwise rolls back. Transactions nest: an inner
// one joins the outer (the server has no nested transactions, and a second
// BEGIN would silently commit the first); an inner one left without commit
// makes the outer commit fail and roll back.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_done = false;
    bool m_outer = false;
};

// Whether a Transaction is open on the connection.
bool inTransaction(const QSqlDatabase &db);

} // namespace nomivar::db
