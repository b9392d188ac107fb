#include "db/core/upgrades.h"
#include "db/core/audit.h"
#include "base/core/errors.h"
#include "db/core/resources.h"
#include "db/core/sqlscript.h"

#include <QFile>
#include <QSqlQuery>
#include <QUuid>

namespace nomivar::db {

const QList<Upgrade> &upgradeList()
{
    using K = UpgradeKind;
    static const QList<Upgrade> list{
        {1, QStringLiteral("Indices tabla de registro de ingresos"), K::Script, QStringLiteral("01")},
        {2, QStringLiteral("Indices tabla de permisos"), K::Script, QStringLiteral("02")},
        {3, QStringLiteral("Indices emp"), K::Script, QStringLiteral("03")},
        {4, QStringLiteral("Indices pers "), K::Script, QStringLiteral("04")},
        {5, QStringLiteral("Indices regingresos "), K::Script, QStringLiteral("05")},
        {6, QStringLiteral("Campos varias tablas "), K::Script, QStringLiteral("06")},
        {10, QStringLiteral("Tabla Dias, Campos Varios "), K::Script, QStringLiteral("10")},
        {12, QStringLiteral("DetPla indices, Velmoro config "), K::Script, QStringLiteral("12")},
        {13, QStringLiteral("Pers hora entrada/salida "), K::Script, QStringLiteral("13")},
        {14, QStringLiteral("detpla bi "), K::Script, QStringLiteral("14")},
        {15, QStringLiteral("Integracion Velmoro "), K::Script, QStringLiteral("15")},
        {16, QStringLiteral("Emp codunico "), K::Script, QStringLiteral("16")},
        {17, QStringLiteral("Estado Historico/Edicion "), K::SeparateStatement, QStringLiteral("17")},
        {18, QStringLiteral("Indices H y M en regingresos "), K::Script, QStringLiteral("18")},
        {19, QStringLiteral("Pers Codcategoria "), K::StoppingStatement, QStringLiteral("19")},
        {20, QStringLiteral("Pers Categorias Estructura "), K::Script, QStringLiteral("20")},
        {21, QStringLiteral("Pers Categorias Datos "), K::Script, QStringLiteral("21")},
        {22, QStringLiteral("Pers Constraint codcategoria  "), K::Script, QStringLiteral("22")},
        {28, QStringLiteral("Tabla Velmoro Config  "), K::Script, QStringLiteral("28")},
        {29, QStringLiteral("Tabla Velmoro Cnn  "), K::Script, QStringLiteral("29")},
        // Passwords are kept as salted hashes, which need a wider column.
        {30, QStringLiteral("Contraseñas cifradas "), K::Script, QStringLiteral("30")},
        // The payroll journal entry needs accounts the mapping lacked: vacation
        // pay, the savings fund, the employer contributions payable and the
        // rounding difference of the receipts.
        {32, QStringLiteral("Cuentas de partida de planilla "), K::Script, QStringLiteral("32")},
        // ISR withholding: each employee's projection inputs by year, and the
        // amount the withholding run last wrote into a line (a line whose
        // eDescLey differs from it was typed by hand). No foreign keys: an
        // interrupted creation drops tables in any order.
        {33, QStringLiteral("Retencion ISR "), K::Script, QStringLiteral("33")},
        // Settlement records and the settings of the settlement rules.
        {34, QStringLiteral("Liquidaciones "), K::Script, QStringLiteral("34")},
        // Looks up an employee's punches by day and minute. Not unique: old
        // databases may hold repeated punches, and the import's server lock
        // already keeps two imports from storing one punch twice.
        {35, QStringLiteral("Indice de marcajes por empleado "), K::Script, QStringLiteral("35")},
        // The components of each settlement as confirmed, for its printed
        // finiquito.
        {36, QStringLiteral("Detalle de liquidaciones "), K::Script, QStringLiteral("36")},
        // Legal minimum wages by year, economic zone and activity with the
        // published values since 2024, the company's zone and activity and
        // each employee's override (NULL: the company's).
        {37, QStringLiteral("Salarios minimos "), K::Script, QStringLiteral("37")},
        // Income tax withheld gets a column of its own, apart from the legal
        // (court-ordered) deductions; what earlier withholding runs wrote into
        // eDescLey, and the line still holds, moves to it. The journal entry
        // may post it to an account of its own. A deleted line takes its ISR
        // record with it, whichever way it is deleted.
        {38, QStringLiteral("Columna ISR en lineas de planilla "), K::Script, QStringLiteral("38")},
        // The year, month and day of a punch are those of its punch date.
        // Databases that took an earlier form of the punch triggers keep
        // the load date's there: the triggers are made anew and the stored
        // parts read again from Fecha, so the month views and the import's
        // duplicate rule see each punch on its own day.
        {39, QStringLiteral("Fecha de marcaje en regingresos "), K::Script, QStringLiteral("39")},
        // Each user logs in with a server account of his own whose roles
        // are his permissions; logins are recorded and repeated failures
        // lock the account; every change to money and rights goes to a
        // chained trail the triggers write. Needs an administrator's
        // account able to create accounts and roles; when a statement is
        // refused the upgrade is not recorded and runs again.
        {40, QStringLiteral("Cuentas por usuario, accesos y auditoria "), K::Script, QStringLiteral("40")},
        // Receipts by e-mail: each employee's address, the company's choice
        // of the document whose digits open the PDF and its message text,
        // and the queue of one payroll's messages with each one's state
        // (pendiente, enviando, enviado, fallido), so that a stopped run goes
        // on without sending a receipt twice. No foreign keys, as in 33.
        {41, QStringLiteral("Recibos por correo "), K::Script, QStringLiteral("41")},
        // Several servers of one cluster: a key on every table, one punch
        // per employee and minute kept by a unique key (repeated punches
        // already stored are removed first, the first one stays) and the
        // guard rows that hold on every server.
        {42, QStringLiteral("Servidores en grupo "), K::Script, QStringLiteral("42")},
        // Loans and advances repaid by payroll installments, with each
        // installment recorded against the line that deducted it (a deleted
        // line takes it back), and the vacation requests of the ledger.
        // Their tables get the rights and the audit trail of upgrade 40
        // when that one was applied.
        {43, QStringLiteral("Prestamos y vacaciones "), K::Script, QStringLiteral("43")},
        // A user whose password upgrade 40 could not carry over is told so
        // at the login, until the user administrator gives him a new one.
        {44, QStringLiteral("Usuarios sin contrasena migrada "), K::Script, QStringLiteral("44")},
        // The vacation pay a payroll line carries, per request and days
        // paid, so the same days are never paid twice; a deleted line takes
        // its payment back.
        {45, QStringLiteral("Pago de vacaciones en planilla "), K::Script, QStringLiteral("45")},
    };
    return list;
}

QString upgradeWaitText(const Upgrade &upgrade)
{
    return upgrade.description + QStringLiteral(" ... ") + QString::number(upgrade.code);
}

namespace {

QString readScript(const Upgrade &upgrade)
{
    ensureResources();
    QFile f(QStringLiteral(":/db/upgrades/%1.sql").arg(upgrade.resource));
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Falta el guion de la actualización %1.").arg(upgrade.code));
    return QString::fromUtf8(f.readAll());
}

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q = exec(db, QStringLiteral("show tables"));
    while (q.next())
        if (q.value(0).toString().compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The connection settings of the accounting link once lived in a table of
// the same name as today's account mapping. When that older form is still
// there, keep its rows under another name so the mapping table can be made.
void setAsideOldAccountingTable(const QSqlDatabase &db)
{
    if (!hasTable(db, QStringLiteral("velmoro_config")) || !columnExists(db, QStringLiteral("velmoro_config"), QStringLiteral("velmoro_servidor"))
        || columnExists(db, QStringLiteral("velmoro_config"), QStringLiteral("nombre")))
        return;
    if (hasTable(db, QStringLiteral("velmoro_config_anterior")))
        return;
    exec(db, QStringLiteral("RENAME TABLE velmoro_config TO velmoro_config_anterior"));
}

bool isUserKeyStatement(const QString &statement)
{
    return statement.simplified().compare(QStringLiteral("ALTER TABLE emp ADD PRIMARY KEY (codemp)"), Qt::CaseInsensitive) == 0
        || statement.simplified().compare(QStringLiteral("ALTER TABLE emp ADD PRIMARY KEY (codemp);"), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<int> appliedUpgrades(const QSqlDatabase &db)
{
    QList<int> codes;
    if (!hasTable(db, QStringLiteral("actualizaciones")))
        return codes;
    QSqlQuery q = exec(db, QStringLiteral("select codactualizacion from actualizaciones order by codactualizacion"));
    while (q.next())
        codes << q.value(0).toInt();
    return codes;
}

UpgradeResult runUpgrades(const QSqlDatabase &main, const ConnectionParams &params, const UpgradeCallbacks &cb)
{
    UpgradeResult result;
    const QString sepName = QStringLiteral("nomivar-upgrade-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto wait = [&](const QString &t) { if (cb.wait) cb.wait(t); };
    auto report = [&](const QString &m) { if (cb.error) cb.error(m); };

    ConnectionParams sepParams = params;
    sepParams.connectTimeoutSeconds = std::max(params.connectTimeoutSeconds, 10);
    QSqlDatabase sep;
    try {
        sep = openConnection(sepParams, sepName);
    } catch (const DbError &) {
        return result; // no separate connection: nothing runs, nothing is said
    }
    result.connected = true;

    try {
        wait(QStringLiteral("Abriendo conexión ... 1"));
        if (!hasTable(sep, QStringLiteral("actualizaciones")))
            exec(sep, QStringLiteral(" CREATE TABLE actualizaciones (   CODACTUALIZACION Integer NOT NULL,   fecha            Date, "
                                     "   descripcion      varchar(250),    PRIMARY KEY (       CODACTUALIZACION   ) ) ; "));
        const QList<int> done = appliedUpgrades(main);

        for (const Upgrade &u : upgradeList()) {
            wait(upgradeWaitText(u));
            if (done.contains(u.code))
                continue;
            const QString script = readScript(u);
            QString outcome = QStringLiteral("aplicada");
            switch (u.kind) {
            case UpgradeKind::Script: {
                if (u.code == 28)
                    setAsideOldAccountingTable(main);
                // Upgrade 10 adds the user key that upgrade 3 already made; when
                // both run now (a new database) that refusal is expected and
                // not worth a warning. Older databases still hear about it.
                const bool userKeyMadeNow = u.code == 10 && result.applied.contains(3);
                int expected = 0;
                int failed = runScript(main, script, [&](const QString &statement, const QString &message) {
                    if (userKeyMadeNow && isUserKeyStatement(statement)) {
                        ++expected;
                        return;
                    }
                    report(message);
                }) - expected;
                const bool audited = u.code == 40 || (u.code == 43 && (done.contains(40) || result.applied.contains(40)));
                if (audited && failed == 0) {
                    try {
                        installAuditTriggers(main);
                    } catch (const DbError &e) {
                        report(e.message());
                        ++failed;
                    }
                }
                result.failedStatements += failed;
                if (failed)
                    outcome = QStringLiteral("aplicada con %1 sentencia(s) rechazada(s)").arg(failed);
                break;
            }
            case UpgradeKind::SeparateStatement:
                try {
                    sep = QSqlDatabase();
                    closeConnection(sepName);
                    sep = openConnection(sepParams, sepName);
                    exec(sep, script.trimmed());
                } catch (const DbError &) {
                    outcome = QStringLiteral("aplicada (sentencia rechazada sin aviso)");
                }
                break;
            case UpgradeKind::StoppingStatement:
                try {
                    exec(main, script.trimmed());
                } catch (const DbError &e) {
                    report(e.message());
                    result.stopped = true;
                    if (cb.applied)
                        cb.applied(u, QStringLiteral("detenida: ") + e.message());
                    sep = QSqlDatabase();
                    closeConnection(sepName);
                    return result;
                }
                break;
            }
            if (u.code == 40 && outcome != u"aplicada") {
                // Half-made accounts would lock everybody out: not recorded,
                // it runs again once the account may do all of it.
                if (cb.applied)
                    cb.applied(u, QStringLiteral("no aplicada: el servidor rechazó sentencias (arriba); se aplicará de nuevo la próxima vez"));
                continue;
            }
            try {
                exec(main, QStringLiteral("insert into actualizaciones( codactualizacion, fecha, descripcion) values ( ? ,  now(), ? )"),
                     {u.code, QStringLiteral("ACTUALIZACION FORZADA...")});
            } catch (const DbError &) {
                // not recorded: it runs again next time
            }
            result.applied << u.code;
            if (cb.applied)
                cb.applied(u, outcome);
        }
    } catch (...) {
        sep = QSqlDatabase();
        closeConnection(sepName);
        throw;
    }
    sep = QSqlDatabase();
    closeConnection(sepName);
    return result;
}

} // namespace nomivar::db
