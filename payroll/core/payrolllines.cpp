/*
 * Turns payroll line rows (maps of detpla column to value) into calculator inputs, applies the
 * line rules, stores the computed results back into the row and writes rows to detpla in multi-row
 * statements. saveLines computes every row first, with the Bono 14 sums read in one grouped query.
 * It then splits the rows into inserts (null DETPLAID) and updates, writes each in batches of
 * kBatchRows, and finally calls followLines when any row was an update. saveLinesAtomically runs
 * the same save in its own transaction under the header lock. makeDPlaDataset wires the same rules
 * and computation into dataset hooks that share one header snapshot.
 */
#include "payroll/core/payrolllines.h"
#include "payroll/core/payaverage.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/loans.h"

#include <QSqlRecord>

namespace nomivar::payroll {

namespace {

// Rows per statement of the batch writes: well under the server's limit of
// 65535 placeholders per statement.
constexpr int kBatchRows = 400;

// A missing or null column reads as 0, so every numeric input has a value even on a partly filled
// row.
double num(const LineRow &row, const char *field)
{
    return row.value(QLatin1StringView(field)).toDouble();
}

int whole(const LineRow &row, const char *field)
{
    return row.value(QLatin1StringView(field)).toInt();
}

// Writes a computed value; an empty input the save leaves at 0 stays empty.
void put(LineRow &row, const char *field, double value)
{
    // A field that is null, or absent from the row (value() then returns a null QVariant), is left
    // as it is only when the new value is 0. A null field receiving 12.5 gets 12.5, and a field
    // holding 0.0 is rewritten with 0.
    const QString key = QLatin1StringView(field);
    const QVariant old = row.value(key);
    if (old.isNull() && value == 0.0)
        return;
    row.insert(key, value);
}

// Inner joins: a line whose employee, position, department or employee category row is missing
// drops out. Both readLines with listedOnly and the DPla dataset use this.
const QString kLineListFrom = QStringLiteral(
    " from detpla d join pers p on p.CODEMP = d.PERSONAL join pts t on t.PTOID = p.PUESTO"
    " join deptos dp on dp.DEPTOID = p.DEPTO join pers_categorias c on c.codcategoria = p.codcategoria");

// Starts at " from" so it can follow any select list. It keeps included lines of "SALARIOS"
// payrolls dated from `from` to `to`, both ends inclusive. Callers append further conditions or a
// group by after it.
const QString kBono14Where = QStringLiteral(
    " from detpla d join pla p on p.IDPLA = d.PLAID where p.CODCATEGORIA = 'SALARIOS' and d.bono14_incluir = 'SI'"
    " and p.FECHA between ? and ?");

} // namespace

// Parsed once into a static list. DETPLAID must stay first, since saveLines drops it with mid(1)
// to build the insert columns.
const QStringList &lineColumns()
{
    static const QStringList cols = QStringLiteral(
        "DETPLAID,PLAID,PERSONAL,iBase,PerBase,PerTrab,HorasExtras,iVacaciones,iAguinaldo,iBonifi,iOtrosIng,iBono14,"
        "eAnticipos,ePrestamos,eDescLey,eDescCol,eDescCamp,Nota,oOrdi,oExtra,oLab,oPat,onet,Igss,Irtra,Intecap,"
        "Devengado,Deducido,pIgss,pIrtra,pIntecap,CalculoManual,Altas,FechaAltas,FactorBase,FactorTrabajo,iOtBonifi,"
        "Caja_Ahorro,oBruto,aLab,aPat,aIrtra,aIntecap,Linea,Transferencia,bono14_incluir,actualizar,eISR")
                                        .split(QLatin1Char(','));
    return cols;
}

LineRow newLine(int idpla)
{
    // Built once: generators start thousands of lines from it.
    static const LineRow blank = [] {
        LineRow row;
        row.insert(QStringLiteral("PERSONAL"), 0);
        row.insert(QStringLiteral("CalculoManual"), 0);
        // Caja_Ahorro, Nota and the other columns not listed stay absent, so put leaves
        // Caja_Ahorro absent while its computed value is 0.
        for (const char *f : {"pIgss", "pIrtra", "pIntecap", "iBase", "PerBase", "PerTrab", "iVacaciones", "iAguinaldo", "iBonifi",
                              "iOtrosIng", "iBono14", "iOtBonifi", "eAnticipos", "ePrestamos", "eDescLey", "eDescCol", "eDescCamp", "eISR",
                              "oOrdi", "oExtra", "oBruto", "oLab", "oPat", "Igss", "Irtra", "Intecap", "Devengado", "Deducido", "onet",
                              "aLab", "aPat", "aIrtra", "aIntecap"})
            row.insert(QLatin1StringView(f), 0.0);
        row.insert(QStringLiteral("HorasExtras"), 0);
        // Both factors default to 30, an equal pair, so a fresh line passes validateLine's factor
        // test.
        row.insert(QStringLiteral("FactorBase"), 30);
        row.insert(QStringLiteral("FactorTrabajo"), 30);
        return row;
    }();
    // Copies the shared template; only PLAID differs between lines.
    LineRow row = blank;
    row.insert(QStringLiteral("PLAID"), idpla);
    return row;
}

LineInputs inputsOf(const LineRow &row)
{
    LineInputs in;
    in.iBase = num(row, "iBase");
    in.PerBase = num(row, "PerBase");
    in.PerTrab = num(row, "PerTrab");
    in.FactorBase = whole(row, "FactorBase");
    in.FactorTrabajo = whole(row, "FactorTrabajo");
    in.HorasExtras = whole(row, "HorasExtras");
    in.iVacaciones = num(row, "iVacaciones");
    in.iAguinaldo = num(row, "iAguinaldo");
    in.iBonifi = num(row, "iBonifi");
    in.iOtrosIng = num(row, "iOtrosIng");
    in.iBono14 = num(row, "iBono14");
    in.iOtBonifi = num(row, "iOtBonifi");
    in.eAnticipos = num(row, "eAnticipos");
    in.ePrestamos = num(row, "ePrestamos");
    in.eDescLey = num(row, "eDescLey");
    in.eDescCol = num(row, "eDescCol");
    in.eDescCamp = num(row, "eDescCamp");
    in.Caja_Ahorro = num(row, "Caja_Ahorro");
    in.eISR = num(row, "eISR");
    in.CalculoManual = whole(row, "CalculoManual");
    in.pIgss = num(row, "pIgss");
    in.pIrtra = num(row, "pIrtra");
    in.pIntecap = num(row, "pIntecap");
    in.oLab = num(row, "oLab");
    in.Igss = num(row, "Igss");
    in.Irtra = num(row, "Irtra");
    in.Intecap = num(row, "Intecap");
    in.aLab = num(row, "aLab");
    in.aPat = num(row, "aPat");
    in.aIrtra = num(row, "aIrtra");
    in.aIntecap = num(row, "aIntecap");
    in.Nota = row.value(QStringLiteral("Nota")).toString();
    return in;
}

void checkLineEdit(const db::Session &session, const PayrollHeader &header)
{
    // The historic test runs before the permission test, so a historic payroll gives the historic
    // message even to an operator without permission 8. Only an edit is lifted by actualizando.
    if (header.historic() && !session.actualizando)
        throw DbError(msg::historic());
    session.detPermiso(8, true);
}

void checkLineDelete(const db::Session &session, const PayrollHeader &header)
{
    // Unlike an edit, actualizando does not lift the historic lock of a delete.
    if (header.historic())
        throw DbError(msg::historic());
    session.detPermiso(8, true);
}

void checkLineSave(const db::Session &session)
{
    session.detPermiso(8, true);
}

double bono14Sum(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to)
{
    // A header with empty bono dates gives 0 without querying the database.
    if (!from.isValid() || !to.isValid())
        return 0.0;
    // coalesce makes an employee with no included lines return 0 instead of null.
    return db::scalar(db, QStringLiteral("select coalesce(sum(") + kOrdinaryPay + QStringLiteral("), 0)") + kBono14Where + QStringLiteral(" and d.PERSONAL = ?"),
                      {from, to, personal})
        .toDouble();
}

QHash<int, double> bono14Sums(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    QHash<int, double> sums;
    if (!from.isValid() || !to.isValid())
        return sums;
    // One grouped query for all employees. An employee with no included lines is absent from the
    // hash, and saveLines then reads 0 through value(..., 0.0).
    QSqlQuery q = db::exec(db, QStringLiteral("select d.PERSONAL, sum(") + kOrdinaryPay + QStringLiteral(")") + kBono14Where + QStringLiteral(" group by d.PERSONAL"),
                           {from, to});
    while (q.next())
        sums.insert(q.value(0).toInt(), q.value(1).toDouble());
    return sums;
}

void computeStored(const PayrollHeader &header, LineRow &row, double sum)
{
    const LineInputs in = inputsOf(row);
    // The row is validated before anything in it changes, so a refused line throws with the row
    // untouched.
    const QString refusal = validateLine(in);
    if (!refusal.isEmpty())
        throw RuleError(refusal);
    const LineStored s = storeLine(header.rates, in, sum);
    // The inputs are written back through put, so an input cell left empty stays empty when its
    // stored value is 0.
    put(row, "iBono14", s.inputs.iBono14);
    put(row, "eDescLey", s.inputs.eDescLey);
    put(row, "iBonifi", s.inputs.iBonifi);
    put(row, "iBase", s.inputs.iBase);
    put(row, "iOtBonifi", s.inputs.iOtBonifi);
    put(row, "iVacaciones", s.inputs.iVacaciones);
    put(row, "iAguinaldo", s.inputs.iAguinaldo);
    put(row, "iOtrosIng", s.inputs.iOtrosIng);
    put(row, "eAnticipos", s.inputs.eAnticipos);
    put(row, "ePrestamos", s.inputs.ePrestamos);
    put(row, "eDescCol", s.inputs.eDescCol);
    put(row, "eDescCamp", s.inputs.eDescCamp);
    put(row, "Caja_Ahorro", s.inputs.Caja_Ahorro);
    put(row, "eISR", s.inputs.eISR);
    put(row, "aLab", s.inputs.aLab);
    // The results are inserted unconditionally, so a null result column becomes 0.0 after a save.
    row.insert(QStringLiteral("Intecap"), s.Intecap);
    row.insert(QStringLiteral("Irtra"), s.Irtra);
    row.insert(QStringLiteral("Igss"), s.Igss);
    row.insert(QStringLiteral("oOrdi"), s.oOrdi);
    row.insert(QStringLiteral("oExtra"), s.oExtra);
    row.insert(QStringLiteral("Devengado"), s.Devengado);
    row.insert(QStringLiteral("Deducido"), s.Deducido);
    row.insert(QStringLiteral("onet"), s.onet);
    row.insert(QStringLiteral("oPat"), s.oPat);
    row.insert(QStringLiteral("oLab"), s.oLab);
    row.insert(QStringLiteral("oBruto"), s.oBruto);
}

void saveLines(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows, const LineProgress &progress)
{
    if (rows.isEmpty())
        return;
    QHash<int, double> sums;
    // Only a "BONO 14" payroll reads the sums; on the other categories every row is computed with
    // 0.
    if (header.category() == kBono14)
        sums = bono14Sums(db, header.bonoFrom, header.bonoTo);
    // Computing is cheap; writing is where the time goes, so the gauge runs
    // over twice the lines: once computed, once written.
    const int total = int(rows.size()) * 2;
    int done = 0;
    auto advance = [&](qsizetype n) {
        done += int(n);
        if (progress)
            progress(done, total);
    };
    // Every row is computed before any statement runs, so a RuleError from any row leaves the
    // database unwritten by this call.
    for (LineRow &row : rows)
        computeStored(header, row, sums.value(row.value(QStringLiteral("PERSONAL")).toInt(), 0.0));
    advance(rows.size());

    QList<const LineRow *> inserts, updates;
    // Pointers into `rows` stay valid because the list is not resized after this point.
    for (const LineRow &row : rows)
        (row.value(QStringLiteral("DETPLAID")).isNull() ? inserts : updates).append(&row);

    // DETPLAID is left out so the server assigns it, in the order the rows are listed.
    const QStringList insertCols = lineColumns().mid(1);
    // With 1000 new rows the batches hold 400, 400 and 200 rows. A full batch carries at most 400
    // × 47 = 18 800 values.
    for (qsizetype start = 0; start < inserts.size(); start += kBatchRows) {
        const qsizetype n = std::min<qsizetype>(kBatchRows, inserts.size() - start);
        QStringList tuples;
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i) {
            QStringList items;
            for (const QString &c : insertCols)
                items << db::literalOrMark(inserts[i]->value(c), values);
            tuples << QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        db::exec(db, QStringLiteral("insert into detpla (%1) values %2").arg(insertCols.join(QLatin1Char(',')), tuples.join(QLatin1Char(','))),
                 values);
        advance(n);
    }

    // Existing rows: one update per batch, joined to the new values. The
    // inclusion flag is not the save's to change.
    QStringList updateCols;
    // Keeps every column except DETPLAID and bono14_incluir, so an update never changes a line's
    // inclusion flag.
    for (const QString &c : lineColumns())
        if (c != QLatin1StringView("DETPLAID") && c != QLatin1StringView("bono14_incluir"))
            updateCols << c;
    QStringList sets;
    for (const QString &c : updateCols)
        sets << QStringLiteral("d.%1 = v.%1").arg(c);
    for (qsizetype start = 0; start < updates.size(); start += kBatchRows) {
        const qsizetype n = std::min<qsizetype>(kBatchRows, updates.size() - start);
        QStringList selects;
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i) {
            // Each row of the derived table carries its DETPLAID, which the join matches against
            // detpla.
            QStringList items{db::literalOrMark(updates[i]->value(QStringLiteral("DETPLAID")), values) + QStringLiteral(" as DETPLAID")};
            for (const QString &c : updateCols) {
                const QString item = db::literalOrMark(updates[i]->value(c), values);
                // Only the first select names its columns, because union all takes its column
                // names from the first select. For example, rows 5, 6 and 7 give "select 5 as
                // DETPLAID, … as PLAID, … union all select 6, … union all select 7, …".
                items << (i == start ? QStringLiteral("%1 as %2").arg(item, c) : item);
            }
            selects << QStringLiteral("select ") + items.join(QLatin1Char(','));
        }
        // Each detpla row is set from its own joined values. A DETPLAID that matches no detpla row
        // writes nothing.
        db::exec(db, QStringLiteral("update detpla d join (%1) v on v.DETPLAID = d.DETPLAID set %2")
                         .arg(selects.join(QStringLiteral(" union all ")), sets.join(QLatin1Char(','))),
                 values);
        advance(n);
    }
    // Loan installments recorded on these lines follow what the lines now say.
    if (!updates.isEmpty())
        followLines(db, rows);
}

void saveLinesAtomically(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows, const LineProgress &progress)
{
    db::Transaction tx(db);
    // A default header (IDPLA 0) takes no lock. Otherwise the lock lasts until the commit or the
    // end of the transaction.
    if (header.IDPLA > 0)
        lockHeader(db, header.IDPLA);
    // An exception here skips the commit, so the transaction is not committed.
    saveLines(db, header, rows, progress);
    tx.commit();
}

bool payrollHasLines(const QSqlDatabase &db, int idpla)
{
    // exists() yields 0 or 1, so the result depends on the first matching row only.
    return db::scalar(db, QStringLiteral("select exists(select 1 from detpla where PLAID = ?)"), {idpla}).toInt() != 0;
}

QList<LineRow> readLines(const QSqlDatabase &db, int idpla, bool listedOnly)
{
    // Without listedOnly, the left join keeps lines whose employee row is missing; their name is
    // null for the ordering.
    const QString from = listedOnly ? kLineListFrom : QStringLiteral(" from detpla d left join pers p on p.CODEMP = d.PERSONAL");
    QSqlQuery q = db::exec(db, QStringLiteral("select d.*") + from + QStringLiteral(" where d.PLAID = ? order by p.nombres, d.DETPLAID"),
                           {idpla});
    QList<LineRow> rows;
    const QSqlRecord rec = q.record();
    QList<int> idx;
    // Column positions are looked up once per query. A column missing from the result is skipped,
    // and joined columns never enter the row.
    for (const QString &c : lineColumns())
        idx << rec.indexOf(c);
    while (q.next()) {
        LineRow row;
        for (int i = 0; i < lineColumns().size(); ++i)
            if (idx[i] >= 0)
                row.insert(lineColumns()[i], q.value(idx[i]));
        rows << row;
    }
    return rows;
}

std::unique_ptr<db::Dataset> makeDPlaDataset(db::Session &session, int idpla)
{
    auto ds = std::make_unique<db::Dataset>(
        session.db(),
        QStringLiteral("select d.*, p.nombres as bPersonal, p.DescLey as bDescley, p.Bonificacion as bBonifi, p.PerBase as bPerbase,"
                       " p.PerTrab as bPertTrab, t.Puesto as bPuesto, p.Sueldos as bSueldos, p.NoCuenta as bCuenta,"
                       " dp.Departamento, c.categoria")
            + kLineListFrom + QStringLiteral(" where d.PLAID = :IDPLA order by p.nombres, d.DETPLAID"));
    ds->setTable(QStringLiteral("detpla"), QStringLiteral("DETPLAID"), lineColumns());
    ds->setParam(QStringLiteral("IDPLA"), idpla);

    // A shared_ptr lets every hook lambda read and refresh the same header. A missing payroll
    // yields a default header (IDPLA 0, not historic).
    auto header = std::make_shared<PayrollHeader>(readHeader(session.db(), idpla).value_or(PayrollHeader{}));
    // The reload before an edit takes no lock, because starting an edit writes nothing; the post
    // reloads under the lock.
    auto reload = [&session, header, idpla] { *header = readHeader(session.db(), idpla).value_or(PayrollHeader{}); };
    // Saves and deletes run in the dataset's transaction: the header is read
    // locked, so the historic flag checked is the one in force when the
    // line is written, and bulk work on the payroll is not interleaved.
    auto lockAndReload = [&session, header, idpla] { *header = lockHeader(session.db(), idpla); };
    // Only detpla columns are copied, so joined b* columns and calc fields never reach
    // computeStored or the write-back.
    auto rowOf = [](const db::Dataset &d) {
        LineRow row;
        for (const QString &c : lineColumns())
            row.insert(c, d.value(c));
        return row;
    };

    auto &h = ds->hooks();
    // Fills a freshly inserted record with newLine's defaults, including its PLAID.
    h.afterInsert = [idpla](db::Dataset &d) {
        const LineRow defaults = newLine(idpla);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            d.setValue(it.key(), it.value());
    };
    h.beforeEdit = [&session, header, reload](db::Dataset &) {
        reload();
        checkLineEdit(session, *header);
    };
    h.beforeDelete = [&session, header, lockAndReload](db::Dataset &) {
        lockAndReload();
        checkLineDelete(session, *header);
    };
    h.beforePost = [&session, header, lockAndReload, rowOf](db::Dataset &d) {
        // The permission test comes before the lock, so a refused operator never waits on another
        // operator's bulk work.
        checkLineSave(session);
        lockAndReload();
        // The edit rules are rechecked against the locked header only for edits.
        if (d.state() == db::Dataset::State::Edit)
            checkLineEdit(session, *header);
        LineRow row = rowOf(d);
        double sum = 0.0;
        if (header->category() == kBono14)
            sum = bono14Sum(session.db(), row.value(QStringLiteral("PERSONAL")).toInt(), header->bonoFrom, header->bonoTo);
        computeStored(*header, row, sum);
        // Installments follow only an edited line, with its newly computed values.
        if (d.state() == db::Dataset::State::Edit)
            followLines(session.db(), {row});
        // Only changed values are written back, and DETPLAID is never touched.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key() != QLatin1StringView("DETPLAID") && d.value(it.key()) != it.value())
                d.setValue(it.key(), it.value());
    };
    h.calcFields = [header, rowOf](db::Dataset &d) {
        // Calc fields use the header snapshot last read by a hook or at creation; they are
        // computed from the current record values and are not stored.
        const LineDerived c = computeLine(header->rates, inputsOf(rowOf(d)));
        const std::pair<const char *, double> values[] = {
            {"cOrdi", c.cOrdi}, {"cExtra", c.cExtra}, {"cBonifi", c.cBonifi}, {"cBruto", c.cBruto},
            {"cLab", c.cLab}, {"cIntecap", c.cIntecap}, {"cIrtra", c.cIrtra}, {"cIgssPat", c.cIgssPat},
            {"cPat", c.cPat}, {"cOtrosDesc", c.cOtrosDesc}, {"Dev", c.Dev}, {"Ded", c.Ded},
            {"Net", c.Net}, {"cALab", c.cALab}, {"cAPat", c.cAPat}, {"cAIrtra", c.cAIrtra},
            {"cAIntecap", c.cAIntecap}};
        for (const auto &[name, value] : values)
            d.setCalc(QLatin1StringView(name), value);
        d.setCalc(QStringLiteral("cNota"), c.cNota);
    };
    return ds;
}

} // namespace nomivar::payroll
