/*
 * Database lifecycle commands: create, upgrade, status, backup with optional rotation, restore and
 * verify-backup. db create and db verify-backup are registered without login: create connects with
 * the accounts databaseAccounts returns, and verify-backup reads only the file. The others use the
 * logged-in session and its connection parameters. Upgrade asks for permission 2, and backup and
 * restore require a programmer user. Upgrade progress reaches the terminal through
 * UpgradeCallbacks lambdas that write to ctx.out and ctx.err.
 */
#include "cli/cli.h"
#include "base/core/errors.h"
#include "db/core/backup.h"
#include "db/core/provision.h"
#include "db/core/upgrades.h"
#include "db/core/users.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

int dbCreate(Context &ctx)
{
    const QString admin = ctx.args.required(QStringLiteral("admin"));
    // The password is asked for before any connection, so an empty one is refused without touching
    // the server.
    const QString password = userPassword(QStringLiteral("Contraseña para %1: ").arg(admin));
    if (password.isEmpty())
        throw RuleError(QStringLiteral("La contraseña del usuario administrador no puede quedar vacía."));
    const QList<db::DbAccount> accounts = databaseAccounts(ctx.args);

    // The first account that reaches the server creates the database.
    db::ConnectionParams params = ctx.server;
    QString lastError;
    bool created = false;
    // Accounts are tried in the order given; only the last failure's message is kept for the
    // error.
    for (const db::DbAccount &a : accounts) {
        params.user = a.user;
        params.password = a.password;
        try {
            // On success params keeps that account, and it is the one used to open the connection
            // below.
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
    // Both callbacks flush, so each upgrade's outcome shows as it is applied rather than at the
    // end.
    cb.error = [&](const QString &m) { ctx.err << "ERROR: " << m << "\n"; ctx.err.flush(); };
    cb.applied = [&](const db::Upgrade &u, const QString &outcome) {
        ctx.out << u.code << " " << u.description.trimmed() << ": " << outcome << "\n";
        ctx.out.flush();
    };
    const db::UpgradeResult result = db::runUpgrades(ctx.session.db(), ctx.session.params(), cb);
    if (!result.connected)
        throw DbError(QStringLiteral("No se pudo abrir la conexión para actualizar la base de datos."));
    // Pending is counted after the run from the applied codes: with 40 upgrades listed and 38
    // applied, 2 remain and the exit code is 1.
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
    // Prints the row count of each table in a fixed list, one line each, through db::scalar.
    for (const char *table : {"pers", "deptos", "pts", "pla", "detpla", "regingresos", "permisos", "emp"}) {
        const QString t = QString::fromLatin1(table);
        ctx.out << t << ": " << db::scalar(d, QStringLiteral("select count(*) from %1").arg(t)).toLongLong() << "\n";
    }
    return 0;
}

// Copies hold every salary and password hash of the company: the
// programmer makes and restores them.
void requireProgrammer(const Context &ctx)
{
    // A session with no logged-in user is refused the same way as a non-programmer.
    if (!ctx.session.user() || !ctx.session.user()->programmer)
        throw RuleError(QStringLiteral("Solo un usuario programador puede hacer o restaurar copias de seguridad."));
}

void printManifest(Context &ctx, const db::BackupManifest &m)
{
    qint64 rows = 0;
    // Adds up the per-table counts of m.rows; the size of m.rows is the table count.
    for (qint64 n : m.rows)
        rows += n;
    ctx.out << "base de datos: " << m.database << "\n"
            << "fecha: " << m.taken.toString(Qt::ISODate) << "\n"
            << "tablas: " << m.rows.size() << "\n"
            << "filas: " << rows << "\n"
            << "sha256: " << m.sha256 << "\n";
}

int dbBackup(Context &ctx)
{
    requireProgrammer(ctx);
    QString output = ctx.args.required(QStringLiteral("output"));
    // --keep switches --output from a file to a folder; keep stays 0 when --keep is absent.
    const bool rotate = ctx.args.has(QStringLiteral("keep"));
    const int keep = rotate ? ctx.args.intValue(QStringLiteral("keep")) : 0;
    if (rotate) {
        // With --keep the output is the folder of copies, each named by its time.
        if (keep < 1)
            throw UsageError(QStringLiteral("--keep debe ser al menos 1."));
        if (!QFileInfo(output).isDir())
            throw UsageError(QStringLiteral("Con --keep, --output debe ser una carpeta existente: %1").arg(output));
        // The file name comes from backupFileName with the database name and the current time.
        output = QDir(output).filePath(db::backupFileName(ctx.session.params().database, QDateTime::currentDateTime()));
    } else if (!output.endsWith(QStringLiteral(".sql.gz"))) {
        throw UsageError(QStringLiteral("La copia de seguridad se escribe comprimida: el archivo debe terminar en .sql.gz (%1).").arg(output));
    }
    const db::BackupManifest m = db::backupDatabase(ctx.session.params(), output);
    ctx.out << "copia: " << output << "\n";
    printManifest(ctx, m);
    // Old copies are rotated only after the new one is written, and each deleted path is printed.
    if (rotate)
        for (const QString &old : db::rotateBackups(QFileInfo(output).absolutePath(), m.database, keep))
            ctx.out << "borrada: " << old << "\n";
    return 0;
}

QString onlyFile(const Context &ctx)
{
    // Exactly one positional, the backup file; none or two is a usage error.
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique el archivo de la copia de seguridad."));
    return ctx.args.positionals.first();
}

int dbRestore(Context &ctx)
{
    requireProgrammer(ctx);
    const QString file = onlyFile(ctx);
    // --database names the target; the server and account are the session's.
    const QString target = ctx.args.required(QStringLiteral("database"));
    const db::BackupManifest m = db::restoreBackup(ctx.session.params(), file, target);
    ctx.out << "restaurada en: " << target << "\n";
    printManifest(ctx, m);
    return 0;
}

int dbVerifyBackup(Context &ctx)
{
    // Prints the manifest that verifyBackup returns; whether the copy matches is decided inside
    // verifyBackup.
    printManifest(ctx, db::verifyBackup(onlyFile(ctx)));
    return 0;
}

Registrar reg{
    {{QStringLiteral("db"), QStringLiteral("create")}, QStringLiteral("db create --admin CODIGO [--demo]"), false, dbCreate,
     {QStringLiteral("admin="), QStringLiteral("demo")}},
    {{QStringLiteral("db"), QStringLiteral("upgrade")}, QStringLiteral("db upgrade"), true, dbUpgrade, {}},
    {{QStringLiteral("db"), QStringLiteral("status")}, QStringLiteral("db status"), true, dbStatus, {}},
    {{QStringLiteral("db"), QStringLiteral("backup")},
     QStringLiteral("db backup --output ARCHIVO.sql.gz | --output CARPETA --keep N  (copia de seguridad; programador)"), true, dbBackup,
     {QStringLiteral("output="), QStringLiteral("keep=")}},
    {{QStringLiteral("db"), QStringLiteral("restore")},
     QStringLiteral("db restore ARCHIVO --database NUEVA  (restaura una copia en una base de datos nueva; programador)"), true, dbRestore,
     {QStringLiteral("database=")}},
    {{QStringLiteral("db"), QStringLiteral("verify-backup")}, QStringLiteral("db verify-backup ARCHIVO  (comprueba una copia contra su manifiesto)"),
     false, dbVerifyBackup, {}},
};

} // namespace
