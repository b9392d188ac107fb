#include "cli/cli.h"
#include "base/core/errors.h"
#include "db/core/provision.h"
#include "db/core/upgrades.h"
#include "db/core/users.h"

#include <QSqlQuery>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

int dbCreate(Context &ctx)
{
    const QString admin = ctx.args.required(QStringLiteral("admin"));
    const QString password = userPassword(QStringLiteral("Contraseña para %1: ").arg(admin));
    if (password.isEmpty())
        throw RuleError(QStringLiteral("La contraseña del usuario administrador no puede quedar vacía."));
    const QList<db::DbAccount> accounts = databaseAccounts(ctx.args);

    // The first account that reaches the server creates the database.
    db::ConnectionParams params = ctx.server;
    QString lastError;
    bool created = false;
    for (const db::DbAccount &a : accounts) {
        params.user = a.user;
        params.password = a.password;
        try {
            db::createDatabaseIfMissing(params, ctx.server.database);
            created = true;
            break;
        } catch (const DbError &e) {
            lastError = e.message();
        }
    }
    if (!created)
        throw DbError(QStringLiteral("No se pudo crear la base de datos: %1").arg(lastError));

    const QString conn = QStringLiteral("create");
    QSqlDatabase database = db::openConnection(params, conn);
    db::UpgradeCallbacks cb;
    // A statement the server refuses is reported and the run goes on, as
    // upgrades do; a fresh database meets none.
    cb.error = [&](const QString &m) { ctx.err << "Aviso: el servidor rechazó una sentencia de actualización: " << m << "\n"; };
    cb.applied = [&](const db::Upgrade &u, const QString &outcome) {
        ctx.out << u.code << " " << u.description.trimmed() << ": " << outcome << "\n";
    };
    db::beginCreation(database, params.database);
    db::provisionSchema(database, params, cb);
    db::createUser(database, admin, QStringLiteral("Administrador"), password, true);
    if (ctx.args.has(QStringLiteral("demo")))
        db::createDemoData(database);
    // Last: until here a rerun of the creation starts over.
    db::finishCreation(database);
    ctx.out << "Base de datos \"" << params.database << "\" creada; usuario programador " << admin << ".\n";
    return 0;
}

int dbUpgrade(Context &ctx)
{
    // Logged in already: upgrading needs the updates permission (or a
    // programmer), like the updates window.
    ctx.session.detPermiso(2, true);
    db::UpgradeCallbacks cb;
    cb.error = [&](const QString &m) { ctx.err << "ERROR: " << m << "\n"; ctx.err.flush(); };
    cb.applied = [&](const db::Upgrade &u, const QString &outcome) {
        ctx.out << u.code << " " << u.description.trimmed() << ": " << outcome << "\n";
        ctx.out.flush();
    };
    const db::UpgradeResult result = db::runUpgrades(ctx.session.db(), ctx.session.params(), cb);
    if (!result.connected)
        throw DbError(QStringLiteral("No se pudo abrir la conexión para actualizar la base de datos."));
    const QList<int> applied = db::appliedUpgrades(ctx.session.db());
    int pending = 0;
    for (const db::Upgrade &u : db::upgradeList())
        if (!applied.contains(u.code))
            ++pending;
    if (pending)
        ctx.err << pending << " actualización(es) siguen pendientes.\n";
    ctx.out << "Actualizaciones aplicadas: " << applied.size() << " de " << db::upgradeList().size() << ".\n";
    return pending ? 1 : 0;
}

int dbStatus(Context &ctx)
{
    const QSqlDatabase d = ctx.session.db();
    QStringList codes;
    for (int c : db::appliedUpgrades(d))
        codes << QString::number(c);
    ctx.out << "base de datos: " << ctx.session.params().database << "\n";
    ctx.out << "actualizaciones: " << codes.join(QLatin1Char(',')) << "\n";
    for (const char *table : {"pers", "deptos", "pts", "pla", "detpla", "regingresos", "permisos", "emp"}) {
        const QString t = QString::fromLatin1(table);
        ctx.out << t << ": " << db::scalar(d, QStringLiteral("select count(*) from %1").arg(t)).toLongLong() << "\n";
    }
    return 0;
}

Registrar reg{
    {{QStringLiteral("db"), QStringLiteral("create")}, QStringLiteral("db create --admin CODIGO [--demo]"), false, dbCreate,
     {QStringLiteral("admin="), QStringLiteral("demo")}},
    {{QStringLiteral("db"), QStringLiteral("upgrade")}, QStringLiteral("db upgrade"), true, dbUpgrade, {}},
    {{QStringLiteral("db"), QStringLiteral("status")}, QStringLiteral("db status"), true, dbStatus, {}},
};

} // namespace
