// Payroll generation, recalculation and Bono 14 generation on a database of
// many working employees: wall time and statements the server received. With
// a test cluster given (NOMIVAR_TEST_CLUSTER, as scripts/test sets it) the
// monthly generation also runs on one of its servers, against one server.
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "tests/support/cluster.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlField>
#include <QTextStream>

#include <cstdio>

using namespace nomivar;
using namespace nomivar::payroll;

namespace {

QTextStream out(stdout);

qlonglong questions(const QSqlDatabase &db)
{
    QSqlQuery q = db::exec(db, QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

void print(const char *figure, double value, const char *unit)
{
    out << figure << " " << QString::number(value, 'g', 6) << " " << unit << "\n";
    out.flush();
}

// Runs `f` and returns its wall time and the statements it sent (the
// status query that closes the count is not one of them).
template <typename F>
std::pair<double, qlonglong> measure(const QSqlDatabase &db, F &&f)
{
    const qlonglong before = questions(db);
    QElapsedTimer t;
    t.start();
    f();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    return {seconds, questions(db) - before - 1};
}

void seed(const QSqlDatabase &db, int employees)
{
    const int position = db::exec(db, QStringLiteral("insert into pts (Puesto, Orden) values ('OPERARIO', 1)")).lastInsertId().toInt();
    QList<int> depts;
    for (int d = 0; d < 10; ++d)
        depts << db::exec(db, QStringLiteral("insert into deptos (Departamento, orden) values (?, ?)"),
                          {QStringLiteral("DEPARTAMENTO %1").arg(d), d})
                     .lastInsertId()
                     .toInt();
    constexpr int batch = 500;
    for (int start = 0; start < employees; start += batch) {
        const int n = std::min(batch, employees - start);
        QVariantList values;
        for (int i = start; i < start + n; ++i)
            values << QStringLiteral("Apellido %1, Nombre").arg(i, 5, 10, QLatin1Char('0')) << depts[i % 10] << position
                   << 3000.0 + (i % 97) * 13.37 << 250.0 << QStringLiteral("30%1").arg(i, 7, 10, QLatin1Char('0'));
        db::exec(db,
                 QStringLiteral("insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, NoCuenta, DescLey, otBonificacion,"
                                " caja_ahorro, PerBase, PerTrab, Laborando) values %1")
                     .arg(QStringList(n, QStringLiteral("(?, ?, ?, ?, ?, ?, 0, 0, 0, 30, 30, 1)")).join(QLatin1Char(','))),
                 values);
    }
}

// The same rows written by one multi-row INSERT with literal values.
double bulkInsertSeconds(const QSqlDatabase &db, int sourcePayroll, int targetPayroll)
{
    const QList<LineRow> rows = readLines(db, sourcePayroll);
    const QStringList cols = lineColumns().mid(1);
    QSqlDriver *driver = db.driver();
    QStringList tuples;
    tuples.reserve(rows.size());
    for (const LineRow &row : rows) {
        QStringList items;
        for (const QString &c : cols) {
            QVariant v = c == QLatin1StringView("PLAID") ? QVariant(targetPayroll) : row.value(c);
            QSqlField f(c, v.metaType());
            f.setValue(v);
            items << driver->formatValue(f);
        }
        tuples << QStringLiteral("(") + items.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    const QString sql = QStringLiteral("insert into detpla (%1) values %2").arg(cols.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')));
    QElapsedTimer t;
    t.start();
    db::exec(db, sql);
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int employees = 5000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == QLatin1StringView("--employees") && i + 1 < args.size())
            employees = args[++i].toInt();
    if (employees <= 0) {
        fprintf(stderr, "--employees debe ser un número positivo\n");
        return 2;
    }
    if (!test::serverConfigured()) {
        fprintf(stderr, "NOMIVAR_TEST_DB_HOST no está definido: no hay servidor\n");
        return 2;
    }
    try {
        test::TestDb testDb;
        db::Session session = testDb.session({}, true);
        const QSqlDatabase db = session.db();
        seed(db, employees);
        print("employees", employees, "employees");

        // (a) monthly generation, against one bulk INSERT of the same rows.
        const int payroll = createPayroll(session, kSalarios, QDate(2024, 6, 30));
        const auto [genSeconds, genStatements] =
            measure(db, [&] { generatePayroll(session, payroll, GenerationPeriod::Monthly); });
        const int scratch = createPayroll(session, kSalarios, QDate(2024, 6, 30));
        const double bulkSeconds = bulkInsertSeconds(db, payroll, scratch);
        db::exec(db, QStringLiteral("delete from detpla where PLAID = ?"), {scratch});
        print("generate_seconds", genSeconds, "s");
        print("generate_statements", double(genStatements), "statements");
        print("generate_statements_per_line", double(genStatements) / employees, "statements/line");
        print("bulk_insert_seconds", bulkSeconds, "s");
        print("generate_vs_bulk_insert_ratio", genSeconds / bulkSeconds, "x");

        // (b) recalculate all after a rate change.
        editHeader(session, payroll, {{QStringLiteral("PorLabIGSS"), 4.9}});
        const auto [recSeconds, recStatements] = measure(db, [&] { recalculateAll(session, payroll); });
        print("recalc_seconds", recSeconds, "s");
        print("recalc_statements_per_line", double(recStatements) / employees, "statements/line");

        // (c) Bono 14 over twelve monthly payrolls.
        QList<int> monthly{payroll};
        for (int m = 1; m < 12; ++m) {
            const int id = createPayroll(session, kSalarios, QDate(2024, 7, 1).addMonths(m).addDays(-1));
            generatePayroll(session, id, GenerationPeriod::Monthly);
            monthly << id;
        }
        const int bono = createPayroll(session, kBono14, QDate(2025, 7, 1));
        const Period period{QDate(2024, 7, 1), QDate(2025, 6, 30)};
        const auto [bonoSeconds, bonoStatements] = measure(db, [&] { generateBono14(session, bono, period); });
        print("bono14_generate_seconds", bonoSeconds, "s");
        print("bono14_statements_per_line", double(bonoStatements) / employees, "statements/line");
        print("bono14_source_lines",
              db::scalar(db, QStringLiteral("select count(*) from detpla d join pla p on p.IDPLA = d.PLAID where p.CODCATEGORIA = 'SALARIOS'"))
                  .toDouble(),
              "lines");

        // (d) the same generation on a server of a cluster, which certifies
        // the transaction with the other servers before it commits.
        if (test::clusterConfigured()) {
            test::TestDb clusterDb(test::TestDb::Provisioned, test::clusterNodes().value(0));
            db::Session onCluster = clusterDb.session({}, true);
            seed(onCluster.db(), employees);
            const int id = createPayroll(onCluster, kSalarios, QDate(2024, 6, 30));
            const auto [clusterSeconds, clusterStatements] =
                measure(onCluster.db(), [&] { generatePayroll(onCluster, id, GenerationPeriod::Monthly); });
            print("cluster_generate_seconds", clusterSeconds, "s");
            print("cluster_generate_statements", double(clusterStatements), "statements");
            print("cluster_vs_single_server_ratio", clusterSeconds / genSeconds, "x");
        }
    } catch (const RuleError &e) {
        fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
