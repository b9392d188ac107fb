#include "admin/core/useradmin.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/accounts.h"
#include "db/core/users.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace nomivar::admin {

namespace {

constexpr int kUsersPermission = 5;

// The user row to change: it must exist, and a programmer's row is left to
// programmers.
db::User targetUser(const db::Session &session, const QString &code)
{
    const std::optional<db::User> user = db::loadUser(session.db(), code);
    if (!user)
        throw RuleError(QStringLiteral("No existe el usuario %1.").arg(code));
    if (user->programmer && !(session.user() && session.user()->programmer))
        throw RuleError(QStringLiteral("Solo un programador puede modificar al usuario %1.").arg(code));
    return *user;
}

void requirePassword(const QString &password)
{
    if (password.isEmpty())
        throw RuleError(QStringLiteral("La contraseña no puede quedar vacía."));
}

} // namespace

bool isGrantableCode(int code)
{
    return code >= 2 && code <= 19;
}

QList<UserSummary> listUsers(const db::Session &session)
{
    session.detPermiso(kUsersPermission, true);
    QList<UserSummary> out;
    QSqlQuery q = db::exec(session.db(), QStringLiteral("select %1 from emp order by Nombre, codemp").arg(db::readableUserColumns(session.db())));
    while (q.next()) {
        const QSqlRecord r = q.record();
        UserSummary u;
        u.code = r.value(QStringLiteral("codemp")).toString();
        u.name = r.value(QStringLiteral("Nombre")).toString();
        u.active = r.value(QStringLiteral("Activo")).toInt() == 1;
        u.programmer = r.value(QStringLiteral("Programador")).toInt() == 1;
        for (int code = 1; code <= 19; ++code) {
            const int i = r.indexOf(QStringLiteral("op%1").arg(code));
            if (i >= 0 && r.value(i).toInt() != 0)
                u.granted << code;
        }
        out << u;
    }
    return out;
}

void addUser(const db::Session &session, const QString &code, const QString &name, const QString &password,
             bool programmer, const QList<int> &grant)
{
    session.detPermiso(kUsersPermission, true);
    if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
        throw RuleError(QStringLiteral("El código y el nombre del usuario son obligatorios."));
    requirePassword(password);
    if (programmer && !(session.user() && session.user()->programmer))
        throw RuleError(QStringLiteral("Solo un programador puede crear otro usuario programador."));
    for (int c : grant)
        if (!isGrantableCode(c))
            throw RuleError(QStringLiteral("No existe el permiso %1: los permisos van del 2 al 19.").arg(c));
    if (db::loadUser(session.db(), code))
        throw RuleError(QStringLiteral("Ya existe un usuario con el código %1.").arg(code));
    const QSqlDatabase &d = session.db();
    if (!db::hasOperatorAccounts(d)) {
        db::ensurePasswordColumnFits(d, db::passwordHashMaxLength());
        db::Transaction tx(d);
        db::createUser(d, code, name, password, programmer);
        for (int c : grant)
            db::exec(d, QStringLiteral("update emp set op%1 = 1 where codemp = ?").arg(c), {code});
        tx.commit();
        return;
    }
    // Account statements commit on the server: the row and its flags
    // first, then the account with its roles; a refused account takes the
    // row away again.
    {
        db::Transaction tx(d);
        QStringList cols{QStringLiteral("codemp"), QStringLiteral("Nombre"), QStringLiteral("Activo"), QStringLiteral("Programador")};
        QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("1"), QStringLiteral("?")};
        QVariantList values{code, name, programmer ? 1 : 0};
        for (int c = 1; c <= 19; ++c) {
            if (c == 19 && !db::columnExists(d, QStringLiteral("emp"), QStringLiteral("op19")))
                break;
            cols << QStringLiteral("op%1").arg(c);
            marks << (grant.contains(c) ? QStringLiteral("1") : QStringLiteral("0"));
        }
        db::exec(d, QStringLiteral("insert into emp (%1) values (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values);
        tx.commit();
    }
    try {
        db::setAccountPassword(d, code, password);
    } catch (const DbError &) {
        db::exec(d, QStringLiteral("delete from emp where codemp = ?"), {code});
        throw;
    }
}

void changePassword(const db::Session &session, const QString &code, const QString &password)
{
    session.detPermiso(kUsersPermission, true);
    requirePassword(password);
    targetUser(session, code);
    db::setPassword(session.db(), code, password);
}

void disableUser(const db::Session &session, const QString &code)
{
    session.detPermiso(kUsersPermission, true);
    targetUser(session, code);
    db::exec(session.db(), QStringLiteral("update emp set Activo = 0 where codemp = ?"), {code});
    if (db::hasOperatorAccounts(session.db()))
        db::syncAccount(session.db(), code);
}

void unlockUser(const db::Session &session, const QString &code)
{
    session.detPermiso(kUsersPermission, true);
    targetUser(session, code);
    if (!db::hasOperatorAccounts(session.db()))
        throw RuleError(QStringLiteral("Esta base de datos aún no guarda las cuentas de sus usuarios en el servidor (actualización 40)."));
    db::unlockAccount(session.db(), code);
}

} // namespace nomivar::admin
