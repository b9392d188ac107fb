/*
 * Builds the datasets behind the payroll, receipt, Bono 14, salary history, salary book and loan
 * balance reports, and registers those builders in the report catalogue. Most builders check their
 * arguments first, with requirePayroll or requireEmployee. They then build a column list from the
 * shared helper sets (headerSet, lineSet, sumSet), select with kLineJoins plus a WHERE on the
 * payroll or employee, and wrap the result with withCompany. Computed fields are appended with
 * addFields. There an AmountReader turns a row's stored amounts into a LineAmounts for
 * sheetFields, receiptFields or bookFields. registerPayrollReports ties each builder to its name,
 * layout, argument help and permission, then registers the cost summary and ISR reports.
 */
#include "payroll/core/payrollreports.h"
#include "payroll/core/payaverage.h"

#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "db/core/connection.h"
#include "db/core/session.h"
#include "payroll/core/banklistwriter.h"
#include "payroll/core/costsummary.h"
#include "payroll/core/isrreports.h"
#include "payroll/core/loans.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrollreportfields.h"
#include "personnel/core/salarybook.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"

#include <QDate>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <utility>

namespace nomivar::reports {

namespace {

// Permissions that open the windows the reports are printed from.
constexpr int kPayrollRead = 7;
constexpr int kPersonnelRead = 14;

// Payroll header set.
Cols headerSet()
{
    // Six header columns get field names that differ from their column names (FECHA becomes
    // pFecha, aprobado becomes REVISADO). The rest are passed to qualified under alias p, keeping
    // their own names.
    Cols c{{QStringLiteral("pFecha"), QStringLiteral("p.FECHA")},
           {QStringLiteral("pAnio"), QStringLiteral("p.Anio")},
           {QStringLiteral("pMes"), QStringLiteral("p.Mes")},
           {QStringLiteral("pNota"), QStringLiteral("p.Nota")},
           {QStringLiteral("HECHOPOR"), QStringLiteral("p.hechopor")},
           {QStringLiteral("REVISADO"), QStringLiteral("p.aprobado")}};
    c << qualified(QStringLiteral("p"),
                   {QStringLiteral("Operado"), QStringLiteral("PorLabIGSS"), QStringLiteral("PorPatIGSS"),
                    QStringLiteral("ChOrd"), QStringLiteral("ChExtra"), QStringLiteral("ChVaca"),
                    QStringLiteral("ChAgui"), QStringLiteral("ChBoni"), QStringLiteral("ChOtros"),
                    QStringLiteral("ChBono14"), QStringLiteral("DiasBase"), QStringLiteral("HorasBase"),
                    QStringLiteral("ExtrasBase"), QStringLiteral("Boni")});
    return c;
}

// A function-local static, built on the first call and returned by reference. lineSet and
// bookLines both use it, so the sheets and the salary book select the same amount columns in the
// same order.
const QStringList &lineAmountColumns()
{
    static const QStringList names = {
        QStringLiteral("iBase"),      QStringLiteral("PerBase"),   QStringLiteral("PerTrab"),
        QStringLiteral("HorasExtras"), QStringLiteral("iVacaciones"), QStringLiteral("iAguinaldo"),
        QStringLiteral("iBonifi"),    QStringLiteral("iOtrosIng"), QStringLiteral("iBono14"),
        QStringLiteral("eAnticipos"), QStringLiteral("ePrestamos"), QStringLiteral("eDescLey"),
        QStringLiteral("eDescCol"),   QStringLiteral("eDescCamp"), QStringLiteral("eISR")};
    return names;
}

// Payroll line set; `nota` and the two totals' names vary by dataset.
Cols lineSet(const QString &nota = QStringLiteral("dNota"), const QString &devengado = QStringLiteral("Devengado"),
             const QString &deducido = QStringLiteral("Deducido"))
{
    // The amount columns come first. The line note and the two totals are then named by the
    // caller: receipts passes "Nota", and the salary history lowercases devengado and deducido.
    // Every other column keeps its d. name.
    Cols c = qualified(QStringLiteral("d"), lineAmountColumns());
    c << Col{nota, QStringLiteral("d.Nota")};
    c << qualified(QStringLiteral("d"), {QStringLiteral("oOrdi"), QStringLiteral("oExtra"), QStringLiteral("oLab"),
                                         QStringLiteral("oPat"), QStringLiteral("onet"), QStringLiteral("Igss"),
                                         QStringLiteral("Irtra"), QStringLiteral("Intecap")});
    c << Col{devengado, QStringLiteral("d.Devengado")} << Col{deducido, QStringLiteral("d.Deducido")};
    c << qualified(QStringLiteral("d"), {QStringLiteral("iOtBonifi"), QStringLiteral("Caja_Ahorro"),
                                         QStringLiteral("oBruto"), QStringLiteral("aLab"), QStringLiteral("aPat"),
                                         QStringLiteral("aIrtra"), QStringLiteral("aIntecap")});
    return c;
}

// The sums of the department and position sheets.
Cols sumSet()
{
    Cols c;
    // Each name becomes a summed column under its own name, e.g. "iBase" gives Col{"iBase",
    // "SUM(d.iBase)"}. The grouped department and position queries then get one total per amount.
    for (const char *n : {"iBase", "HorasExtras", "iVacaciones", "iAguinaldo", "iBonifi", "iOtrosIng", "iBono14",
                          "ePrestamos", "eAnticipos", "eDescLey", "eDescCamp", "eDescCol", "eISR", "oOrdi", "oLab", "oPat",
                          "onet", "Igss", "Irtra", "Intecap", "oExtra", "Devengado", "Deducido", "iOtBonifi",
                          "Caja_Ahorro", "oBruto", "aLab", "aPat", "aIrtra", "aIntecap"}) {
        // The literals are plain ASCII, so fromLatin1 converts them without loss.
        const QString name = QString::fromLatin1(n);
        c << Col{name, QStringLiteral("SUM(d.") + name + QLatin1Char(')')};
    }
    return c;
}

// Every line of a payroll joins its payroll, employee, department and
// position; the last three are left joins so that a line whose employee,
// department or position row is gone still prints (empty names) and the
// sheet adds up to the payroll.
const QString kLineJoins = QStringLiteral(" FROM detpla d JOIN pla p ON p.IDPLA = d.PLAID"
                                          " LEFT JOIN pers e ON e.CODEMP = d.PERSONAL"
                                          " LEFT JOIN deptos dp ON dp.DEPTOID = e.DEPTO"
                                          " LEFT JOIN pts t ON t.PTOID = e.PUESTO");

// Reads the stored amounts of one row by field name, looked up once.
class AmountReader
{
public:
    // Looks up every field's column index once, so read() does no name lookups per row. The
    // dataset must already have its final field order when the reader is built.
    explicit AmountReader(const ReportDataset &ds)
    {
        for (std::size_t i = 0; i < kFields.size(); ++i)
            m_cols[i] = column(ds, QString::fromLatin1(kFields[i].first));
    }
    // Writes each field through its pointer to member. For example kFields[0] is {"iBase",
    // &LineAmounts::iBase}, so a.iBase receives numberAt(row, m_cols[0]).
    LineAmounts read(const QVariantList &row) const
    {
        LineAmounts a;
        for (std::size_t i = 0; i < kFields.size(); ++i)
            a.*(kFields[i].second) = numberAt(row, m_cols[i]);
        return a;
    }

private:
    // The 34 pairs map a dataset field name to the LineAmounts member it fills. Adding a field
    // means adding a pair and raising the count together, and m_cols takes its size from this
    // array. DiasBase, HorasBase and ExtrasBase are header columns, which the selects take from
    // headerSet or from receipts' own list.
    static constexpr std::array<std::pair<const char *, double LineAmounts::*>, 34> kFields = {{
        {"iBase", &LineAmounts::iBase},           {"PerBase", &LineAmounts::PerBase},
        {"PerTrab", &LineAmounts::PerTrab},       {"HorasExtras", &LineAmounts::HorasExtras},
        {"DiasBase", &LineAmounts::DiasBase},     {"HorasBase", &LineAmounts::HorasBase},
        {"ExtrasBase", &LineAmounts::ExtrasBase}, {"iVacaciones", &LineAmounts::iVacaciones},
        {"iAguinaldo", &LineAmounts::iAguinaldo}, {"iBonifi", &LineAmounts::iBonifi},
        {"iOtrosIng", &LineAmounts::iOtrosIng},   {"iBono14", &LineAmounts::iBono14},
        {"eAnticipos", &LineAmounts::eAnticipos}, {"ePrestamos", &LineAmounts::ePrestamos},
        {"eDescLey", &LineAmounts::eDescLey},     {"eDescCol", &LineAmounts::eDescCol},
        {"eDescCamp", &LineAmounts::eDescCamp},   {"oOrdi", &LineAmounts::oOrdi},
        {"oExtra", &LineAmounts::oExtra},         {"oLab", &LineAmounts::oLab},
        {"oPat", &LineAmounts::oPat},             {"onet", &LineAmounts::onet},
        {"Igss", &LineAmounts::Igss},             {"Irtra", &LineAmounts::Irtra},
        {"Intecap", &LineAmounts::Intecap},       {"Devengado", &LineAmounts::Devengado},
        {"Deducido", &LineAmounts::Deducido},     {"aLab", &LineAmounts::aLab},
        {"aPat", &LineAmounts::aPat},             {"aIrtra", &LineAmounts::aIrtra},
        {"aIntecap", &LineAmounts::aIntecap},     {"eISR", &LineAmounts::eISR},
        {"iOtBonifi", &LineAmounts::iOtBonifi},   {"Caja_Ahorro", &LineAmounts::Caja_Ahorro},
    }};
    // Zero-initialised here, then every slot is overwritten by the constructor.
    std::array<int, kFields.size()> m_cols{};
};

// Names of the sheet rules' results in one dataset.
struct SheetNames
{
    // dev, ded and net name the three computed totals in this dataset. An empty dailyWage means no
    // daily wage field is added.
    QString dev, ded, net, dailyWage;
    bool month = true;     // cMes and cAnio from pFecha
};

// The payroll sheet rules, also used for the fields that the first sheet
// and the salary history declare, so that their layouts can print them.
void addSheetFields(ReportDataset &ds, const SheetNames &names)
{
    // The reader and the pFecha index are taken from the dataset as selected, before any field is
    // added. fecha is used only when names.month is set.
    const AmountReader amounts(ds);
    const int fecha = column(ds, QStringLiteral("pFecha"));
    // The name list must match the value list built in the lambda, in the same order. That order
    // is six fixed sums, the three named totals, the optional cMes and cAnio, cPatronal, and the
    // optional daily wage. sheetF1 therefore gets 13 fields and salaryHistory gets 10.
    QStringList fields = {QStringLiteral("cOrdi"), QStringLiteral("cExtra"), QStringLiteral("cBruto"),
                          QStringLiteral("cLab"),  QStringLiteral("cPat"),   QStringLiteral("cOtrosDesc"),
                          names.dev,               names.ded,                names.net};
    if (names.month)
        fields << QStringLiteral("cMes") << QStringLiteral("cAnio");
    fields << QStringLiteral("cPatronal");
    if (!names.dailyWage.isEmpty())
        fields << names.dailyWage;
    // The lambda turns each row's amounts into sheet values through sheetFields. It reads amounts,
    // fecha and names by reference.
    addFields(ds, fields, [&](const QVariantList &row) {
        const SheetFields f = sheetFields(amounts.read(row));
        QVariantList v = {f.cOrdi, f.cExtra, f.cBruto, f.cLab, f.cPat, f.cOtrosDesc, f.dev, f.ded, f.net};
        if (names.month) {
            const QDate d = dateOf(row, fecha);
            // A null or invalid pFecha gives an empty month text rather than a month name.
            v << (d.isValid() ? monthCaps(d.month()) : QString()) << yearOf(d);
        }
        v << f.cPatronal;
        if (!names.dailyWage.isEmpty())
            v << f.dailyWage;
        return v;
    });
}

// ---- arguments

int requirePayroll(const QSqlDatabase &db, const ReportArgs &args)
{
    // A missing id or one of zero or less fails with the no-payroll message before any query runs.
    // A positive id is still passed to payroll::requireHeader before it is returned.
    if (!args.payroll || *args.payroll <= 0)
        throw RuleError(payroll::msg::noPayroll());
    payroll::requireHeader(db, *args.payroll);
    return *args.payroll;
}

// ---- payroll sheets

Cols sheetCols(bool withIds)
{
    // Only sheetF2 passes withIds, which adds the position and department ids at the end for its
    // layout.
    Cols c{{QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")},
           {QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")}};
    c << headerSet();
    c << Col{QStringLiteral("Nom"), QStringLiteral("e.nombres")} << Col{QStringLiteral("Puesto"), QStringLiteral("t.Puesto")};
    c << lineSet();
    c << qualified(QStringLiteral("p"), {QStringLiteral("verifContabilidad"), QStringLiteral("verifGerencia"),
                                         QStringLiteral("verifAuditoria")});
    c << Col{QStringLiteral("transferencia"), QStringLiteral("p.transferencia")};
    c << qualified(QStringLiteral("d"), {QStringLiteral("pIgss"), QStringLiteral("pIrtra"), QStringLiteral("pIntecap"),
                                         QStringLiteral("CalculoManual"), QStringLiteral("Altas"),
                                         QStringLiteral("FechaAltas"), QStringLiteral("FactorBase"),
                                         QStringLiteral("FactorTrabajo"), QStringLiteral("Linea")});
    if (withIds)
        c << Col{QStringLiteral("PTOID"), QStringLiteral("t.PTOID")} << Col{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")};
    return c;
}

// One row per line of the payroll. Rows are ordered by department order and name, then employee
// name and position order, with the line id as the last tie-break, so equal names keep a fixed
// order.
ReportData sheetF1(db::Session &s, const ReportArgs &args)
{
    const int idpla = requirePayroll(s.db(), args);
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaF1"), sheetCols(false),
                              kLineJoins + QStringLiteral(" WHERE d.PLAID = ? ORDER BY dp.orden, dp.Departamento, "
                                                          "e.nombres, t.Orden, d.DETPLAID"),
                              {idpla});
    // month keeps its default of true, so cMes and cAnio are added from pFecha along with the
    // daily wage field "salariodiario".
    addSheetFields(ds, {QStringLiteral("Dev"), QStringLiteral("Ded"), QStringLiteral("Net"), QStringLiteral("salariodiario")});
    return withCompany(s.db(), {ds});
}

// Same lines as sheetF1, but ordered by position within the department before the employee name,
// and with the position and department ids included.
ReportData sheetF2(db::Session &s, const ReportArgs &args)
{
    const int idpla = requirePayroll(s.db(), args);
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaF2"), sheetCols(true),
                              kLineJoins + QStringLiteral(" WHERE d.PLAID = ? ORDER BY dp.orden, dp.Departamento, "
                                                          "t.Orden, t.Puesto, e.nombres, d.DETPLAID"),
                              {idpla});
    // This dataset names the totals in lower case (dev, ded, net), unlike sheetF1's Dev, Ded and
    // Net.
    addSheetFields(ds, {QStringLiteral("dev"), QStringLiteral("ded"), QStringLiteral("net"), QStringLiteral("salariodiario")});
    return withCompany(s.db(), {ds});
}

// Used by the two grouped sheets, which select the date as "pfecha" (lower case). It adds cmes and
// canio; cmes is empty when the date is invalid.
void addMonthOfDate(ReportDataset &ds)
{
    const int fecha = column(ds, QStringLiteral("pfecha"));
    addFields(ds, {QStringLiteral("cmes"), QStringLiteral("canio")}, [&](const QVariantList &row) {
        const QDate d = dateOf(row, fecha);
        return QVariantList{d.isValid() ? monthCaps(d.month()) : QString(), yearOf(d)};
    });
}

// One row per department of the payroll, holding the sumSet totals. Lines whose department row is
// missing (through the left join) are summed into one row with an empty department.
ReportData sheetByDepartment(db::Session &s, const ReportArgs &args)
{
    const int idpla = requirePayroll(s.db(), args);
    Cols c{{QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")},
           {QStringLiteral("pfecha"), QStringLiteral("p.FECHA")},
           {QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")},
           {QStringLiteral("pAnio"), QStringLiteral("p.Anio")},
           {QStringLiteral("pMes"), QStringLiteral("p.Mes")}};
    c << sumSet();
    c << Col{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")}
      << Col{QStringLiteral("PorLabIGSS"), QStringLiteral("p.PorLabIGSS")}
      << Col{QStringLiteral("PorPatIGSS"), QStringLiteral("p.PorPatIGSS")};
    // GROUP BY lists every selected column that is not summed, plus dp.orden. dp.orden is not
    // selected but is needed so that ORDER BY can use it.
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaFDep"), c,
                              kLineJoins + QStringLiteral(" WHERE d.PLAID = ? GROUP BY p.IDPLA, p.FECHA, dp.Departamento, "
                                                          "p.Anio, p.Mes, dp.DEPTOID, p.PorLabIGSS, p.PorPatIGSS, dp.orden "
                                                          "ORDER BY dp.orden, dp.Departamento, dp.DEPTOID"),
                              {idpla});
    addMonthOfDate(ds);
    return withCompany(s.db(), {ds});
}

// One row per position of the payroll, with the same sums. Its FROM leaves out the deptos join
// from kLineJoins because no department column is selected or grouped.
ReportData sheetByPosition(db::Session &s, const ReportArgs &args)
{
    const int idpla = requirePayroll(s.db(), args);
    Cols c{{QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")},
           {QStringLiteral("pfecha"), QStringLiteral("p.FECHA")},
           {QStringLiteral("pAnio"), QStringLiteral("p.Anio")},
           {QStringLiteral("pMes"), QStringLiteral("p.Mes")}};
    c << sumSet();
    c << Col{QStringLiteral("PorLabIGSS"), QStringLiteral("p.PorLabIGSS")}
      << Col{QStringLiteral("PorPatIGSS"), QStringLiteral("p.PorPatIGSS")}
      << Col{QStringLiteral("Orden"), QStringLiteral("t.Orden")} << Col{QStringLiteral("Puesto"), QStringLiteral("t.Puesto")}
      << Col{QStringLiteral("PTOID"), QStringLiteral("t.PTOID")};
    // The grouped columns match the non-summed selected ones, so each position (Orden, Puesto,
    // PTOID) gives exactly one row.
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaFPts"), c,
                              QStringLiteral(" FROM detpla d JOIN pla p ON p.IDPLA = d.PLAID"
                                             " LEFT JOIN pers e ON e.CODEMP = d.PERSONAL"
                                             " LEFT JOIN pts t ON t.PTOID = e.PUESTO"
                                             " WHERE d.PLAID = ? GROUP BY p.IDPLA, p.FECHA, p.Anio, p.Mes, p.PorLabIGSS,"
                                             " p.PorPatIGSS, t.Orden, t.Puesto, t.PTOID ORDER BY t.Orden, t.Puesto, t.PTOID"),
                              {idpla});
    addMonthOfDate(ds);
    return withCompany(s.db(), {ds});
}

// ---- receipts

ReportData receipts(db::Session &s, const ReportArgs &args)
{
    // At least one of payroll, employee or line must be given. Otherwise the receipts would cover
    // every line of every payroll.
    if (!args.payroll && !args.employee && !args.line)
        throw RuleError(payroll::msg::noPayroll());
    // A payroll's receipts are the payroll window's (7); all the receipts of
    // one employee are printed from the personnel window (14).
    s.detPermiso(args.payroll || args.line ? kPayrollRead : kPersonnelRead, true);
    // A given id becomes the range id..id. A missing one becomes 0..kAllIds, which leaves that
    // condition open. For example, --employee 42 alone gives line and payroll ranges of 0..kAllIds
    // and an employee range of 42..42.
    auto bounds = [](const std::optional<int> &v) {
        return v ? std::pair<QVariant, QVariant>(*v, *v) : std::pair<QVariant, QVariant>(0, kAllIds);
    };
    const auto det = bounds(args.line), pla = bounds(args.payroll), per = bounds(args.employee);
    // p.Nota is selected twice, as NT and as PNOTA, so the layout can read it under either name.
    Cols c{{QStringLiteral("NT"), QStringLiteral("p.Nota")},
           {QStringLiteral("PNOTA"), QStringLiteral("p.Nota")},
           {QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")},
           {QStringLiteral("FECHA"), QStringLiteral("p.FECHA")},
           {QStringLiteral("Anio"), QStringLiteral("p.Anio")},
           {QStringLiteral("Mes"), QStringLiteral("p.Mes")},
           {QStringLiteral("HECHOPOR"), QStringLiteral("p.hechopor")},
           {QStringLiteral("Aprobado"), QStringLiteral("p.aprobado")}};
    c << qualified(QStringLiteral("p"),
                   {QStringLiteral("Operado"), QStringLiteral("PorLabIGSS"), QStringLiteral("PorPatIGSS"),
                    QStringLiteral("pIgss"), QStringLiteral("pIrtra"), QStringLiteral("pIntecap"),
                    QStringLiteral("ChOrd"), QStringLiteral("ChExtra"), QStringLiteral("ChVaca"),
                    QStringLiteral("ChAgui"), QStringLiteral("ChBoni"), QStringLiteral("ChOtros"),
                    QStringLiteral("ChBono14"), QStringLiteral("DiasBase"), QStringLiteral("HorasBase"),
                    QStringLiteral("ExtrasBase"), QStringLiteral("Boni"), QStringLiteral("PlanillaBono"),
                    QStringLiteral("PlanillaAguinaldo")});
    c << qualified(QStringLiteral("d"), {QStringLiteral("DETPLAID"), QStringLiteral("PLAID"), QStringLiteral("PERSONAL")});
    // The receipt calls the line note "Nota" and keeps the default Devengado and Deducido names.
    c << lineSet(QStringLiteral("Nota"));
    c << Col{QStringLiteral("IpIgss"), QStringLiteral("d.pIgss")} << Col{QStringLiteral("IpIrtra"), QStringLiteral("d.pIrtra")}
      << Col{QStringLiteral("IpIntecap"), QStringLiteral("d.pIntecap")};
    c << qualified(QStringLiteral("d"), {QStringLiteral("CalculoManual"), QStringLiteral("Altas"), QStringLiteral("FechaAltas")});
    c << Col{QStringLiteral("NIT"), QStringLiteral("e.NIT")}
      << Col{QStringLiteral("Transferencia"), QStringLiteral("d.Transferencia")}
      << Col{QStringLiteral("Puesto"), QStringLiteral("t.Puesto")}
      << Col{QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")};
    c << qualified(QStringLiteral("e"), {QStringLiteral("nombres"), QStringLiteral("CedulaVecindad"),
                                         QStringLiteral("NumeroIGSS"), QStringLiteral("NoCedulaDoc")});
    // The names the payroll lines list shows, so its filter applies here.
    c << Col{QStringLiteral("bPuesto"), QStringLiteral("t.Puesto")} << Col{QStringLiteral("bPersonal"), QStringLiteral("e.nombres")};
    // The six bind values follow the placeholders in order: line bounds, payroll bounds, employee
    // bounds.
    ReportDataset ds = select(s.db(), QStringLiteral("Recibo1"), c,
                              kLineJoins + QStringLiteral(" WHERE d.DETPLAID BETWEEN ? AND ? AND d.PLAID BETWEEN ? AND ?"
                                                          " AND d.PERSONAL BETWEEN ? AND ? ORDER BY d.DETPLAID"),
                              {det.first, det.second, pla.first, pla.second, per.first, per.second});
    // One chosen receipt prints whatever the list's filter says.
    if (!args.line)
        applyGridFilter(ds, args.filter, args.filterCaptions);
    // bPuesto and bPersonal exist only for the grid filter. They are dropped after it has run, so
    // the filter must come first.
    dropFields(ds, {QStringLiteral("bPuesto"), QStringLiteral("bPersonal")});

    // The reader is built after dropFields, so its column indices refer to the dataset's final
    // field order.
    const AmountReader amounts(ds);
    const int anio = column(ds, QStringLiteral("Anio")), mes = column(ds, QStringLiteral("Mes"));
    addFields(ds,
              {QStringLiteral("cOrdi"), QStringLiteral("cExtra"), QStringLiteral("cBruto"), QStringLiteral("cLab"),
               QStringLiteral("cPat"), QStringLiteral("cOtrosDesc"), QStringLiteral("cFecha"), QStringLiteral("oDev"),
               QStringLiteral("oDed")},
              [&](const QVariantList &row) {
                  const ReceiptFields f = receiptFields(amounts.read(row));
                  // cFecha is the month name from text::monthName, a hyphen, and the year as
                  // stored in Anio.
                  const QString fecha = text::monthName(row.value(mes).toInt()) + QLatin1Char('-') + row.value(anio).toString();
                  return QVariantList{f.cOrdi, f.cExtra, f.cBruto, f.cLab, f.cPat, f.cOtrosDesc, fecha, f.oDev, f.oDed};
              });
    return withCompany(s.db(), {ds});
}

// ---- Bono 14

ReportData bono14Base(db::Session &s, const ReportArgs &args)
{
    const int idpla = requirePayroll(s.db(), args);
    QSqlQuery h(s.db());
    // Reads the payroll's category, its year and its stored start and end dates for the Bono 14
    // period.
    h.prepare(QStringLiteral("SELECT CODCATEGORIA, Anio, bono_fecha_inicial, bono_fecha_final FROM pla WHERE IDPLA = ?"));
    h.addBindValue(idpla);
    if (!h.exec())
        queryFailed(h);
    // A missing header row gives the no-payroll message. A payroll whose category is not
    // payroll::kBono14 is refused with its own message.
    if (!h.next())
        throw RuleError(payroll::msg::noPayroll());
    if (h.value(0).toString() != payroll::kBono14)
        throw RuleError(QStringLiteral("La planilla seleccionada no es de BONO 14"));
    // The year, from and to arguments override the header's values when given. The effective
    // values feed both the query and the report variables.
    const int year = args.year.value_or(h.value(1).toInt());
    const QDate from = args.from.isValid() ? args.from : h.value(2).toDate();
    const QDate to = args.to.isValid() ? args.to : h.value(3).toDate();

    Cols c{{QStringLiteral("orden"), QStringLiteral("dp.orden")},
           {QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")},
           {QStringLiteral("Orden_1"), QStringLiteral("t.Orden")},
           {QStringLiteral("Puesto"), QStringLiteral("t.Puesto")},
           {QStringLiteral("nombres"), QStringLiteral("e.nombres")},
           {QStringLiteral("PERSONAL"), QStringLiteral("b.PERSONAL")}};
    QStringList months, sums;
    // Builds twelve month columns m01 to m12. Each has a conditional sum inside subquery m and a
    // zero-defaulted copy in the outer select.
    for (int m = 1; m <= 12; ++m) {
        const QString name = QStringLiteral("m%1").arg(m, 2, 10, QLatin1Char('0'));
        c << Col{name, QStringLiteral("COALESCE(m.%1, 0)").arg(name)};
        // m01..m06: July to December of the year before; m07..m12: January to June.
        const int xanio = m <= 6 ? 1 : 0;
        // Traced: m = 1 gives xanio 1 and month 7; m = 7 gives xanio 0 and month 1. xanio is
        // computed in the subquery as the chosen year minus p.Anio, so 1 means the previous year.
        const int month = m <= 6 ? m + 6 : m - 6;
        months << QStringLiteral("SUM(CASE WHEN i.xanio = %1 AND i.mes = %2 THEN i.basecalculo ELSE 0 END) AS %3")
                      .arg(xanio)
                      .arg(month)
                      .arg(name);
        // COALESCE turns a month in which the employee has no ordinary pay, or an employee with no
        // row in m at all, into 0. This keeps stotal from becoming null.
        sums << QStringLiteral("COALESCE(m.%1, 0)").arg(name);
    }
    // stotal adds the twelve months, and bono14 is that sum divided by 12. For example, twelve
    // months of 3000 give an stotal of 36000 and a bono14 of 3000.
    c << Col{QStringLiteral("stotal"), sums.join(QStringLiteral(" + "))}
      << Col{QStringLiteral("bono14"), QStringLiteral("(") + sums.join(QStringLiteral(" + ")) + QStringLiteral(") / 12")}
      << Col{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")} << Col{QStringLiteral("PTOID"), QStringLiteral("t.PTOID")};
    // b is the distinct employees of the chosen payroll. m sums ordinary pay per employee, year
    // and month from SALARIOS payrolls dated within from..to, for employees with Laborando = 1 and
    // lines with bono14_incluir = 'SI'. The placeholders run: payroll id, year, from, to.
    const QString rest = QStringLiteral(
        " FROM (SELECT DISTINCT PERSONAL FROM detpla WHERE PLAID = ?) b"
        " LEFT JOIN (SELECT i.PERSONAL, ") + months.join(QStringLiteral(", ")) + QStringLiteral(
        "   FROM (SELECT d.PERSONAL, p.Anio AS anio, p.Mes AS mes, SUM(") + payroll::kOrdinaryPay + QStringLiteral(") AS basecalculo, ? - p.Anio AS xanio"
        "         FROM detpla d JOIN pla p ON p.IDPLA = d.PLAID JOIN pers x ON x.CODEMP = d.PERSONAL"
        "         WHERE DATE(p.FECHA) BETWEEN ? AND ? AND p.CODCATEGORIA = 'SALARIOS' AND x.Laborando = 1"
        "           AND d.bono14_incluir = 'SI'"
        "         GROUP BY d.PERSONAL, p.Anio, p.Mes) i"
        "   GROUP BY i.PERSONAL) m ON m.PERSONAL = b.PERSONAL"
        " LEFT JOIN pers e ON e.CODEMP = b.PERSONAL"
        " LEFT JOIN deptos dp ON dp.DEPTOID = e.DEPTO"
        " LEFT JOIN pts t ON t.PTOID = e.PUESTO"
        " ORDER BY dp.orden, dp.Departamento, t.Orden, t.Puesto, e.nombres, b.PERSONAL");
    // The bind list follows the four placeholders in the order they appear in rest.
    ReportDataset ds = select(s.db(), QStringLiteral("qBaseCalculo"), c, rest, {idpla, year, from, to});
    ReportData data = withCompany(s.db(), {ds});
    // The layout receives the effective year and period bounds, including values taken from the
    // header when no argument was given.
    data.variables.insert(QStringLiteral("panio"), year);
    data.variables.insert(QStringLiteral("pfe"), from);
    data.variables.insert(QStringLiteral("ufe"), to);
    return data;
}

ReportData bono14Sheet(db::Session &s, const ReportArgs &args)
{
    // Lines of a Bono 14 payroll as a sheet, ordered by department order and id, position order
    // and id, then name.
    const int idpla = requirePayroll(s.db(), args);
    Cols c{{QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")},
           {QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")}};
    c << headerSet();
    c << Col{QStringLiteral("Puesto"), QStringLiteral("t.Puesto")}
      << Col{QStringLiteral("Nom"), QStringLiteral("CONCAT(COALESCE(e.nombre, ''), ' ', COALESCE(e.apellido, ''))")};
    c << lineSet();
    c << qualified(QStringLiteral("p"), {QStringLiteral("verifContabilidad"), QStringLiteral("verifGerencia"),
                                         QStringLiteral("verifAuditoria"), QStringLiteral("Titulo_Planilla")});
    c << Col{QStringLiteral("nombres"), QStringLiteral("e.nombres")} << Col{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")}
      << Col{QStringLiteral("PTOID"), QStringLiteral("t.PTOID")};
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaBA"), c,
                              kLineJoins + QStringLiteral(" WHERE d.PLAID = ? ORDER BY dp.orden, dp.DEPTOID, t.Orden, "
                                                          "t.PTOID, e.nombres, d.DETPLAID"),
                              {idpla});
    // This dataset names its daily wage field "SalarioDiario", with capitals, where sheetF1 and
    // sheetF2 use "salariodiario".
    addSheetFields(ds, {QStringLiteral("Dev"), QStringLiteral("Ded"), QStringLiteral("Net"), QStringLiteral("SalarioDiario")});
    return withCompany(s.db(), {ds});
}

// ---- salary history

ReportData salaryHistory(db::Session &s, const ReportArgs &args)
{
    // Every line of one employee across all payrolls, ordered by year, month, date and line id.
    const int codemp = requireEmployee(args);
    Cols c{{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")}, {QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")}};
    c << headerSet();
    c << Col{QStringLiteral("CODEMP"), QStringLiteral("d.PERSONAL")} << Col{QStringLiteral("Nom"), QStringLiteral("e.nombres")}
      << Col{QStringLiteral("Puesto"), QStringLiteral("t.Puesto")};
    c << lineSet(QStringLiteral("dNota"), QStringLiteral("devengado"), QStringLiteral("deducido"));
    c << Col{QStringLiteral("Transferencia"), QStringLiteral("d.Transferencia")}
      << Col{QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")};
    ReportDataset ds = select(s.db(), QStringLiteral("PlanillaFH"), c,
                              kLineJoins + QStringLiteral(" WHERE d.PERSONAL = ? ORDER BY p.Anio, p.Mes, p.FECHA, d.DETPLAID"),
                              {codemp});
    const int mes = column(ds, QStringLiteral("pMes")), anio = column(ds, QStringLiteral("pAnio")),
              operado = column(ds, QStringLiteral("Operado"));
    // canio is empty when the year is null. cOperado is "Sí" only when Operado equals 1, and "No"
    // for any other value, including null.
    addFields(ds, {QStringLiteral("cMes"), QStringLiteral("canio"), QStringLiteral("cOperado")}, [&](const QVariantList &row) {
        return QVariantList{monthCaps(row.value(mes).toInt()), row.value(anio).isNull() ? QString() : row.value(anio).toString(),
                            row.value(operado).toInt() == 1 ? QStringLiteral("Sí") : QStringLiteral("No")};
    });
    // month is false because cMes has just been added from pMes, so addSheetFields must not
    // declare it again. The empty daily wage name adds no daily wage field.
    SheetNames names{QStringLiteral("Dev"), QStringLiteral("Ded"), QStringLiteral("Net"), {}, false};
    addSheetFields(ds, names);
    return withCompany(s.db(), {ds});
}

// ---- salary book

Cols bookEmployeeCols()
{
    // edad is worked out in SQL as whole years between fechaNacimiento and now.
    Cols c{{QStringLiteral("Nom"), QStringLiteral("e.nombres")}, {QStringLiteral("PUESTO"), QStringLiteral("t.Puesto")}};
    c << qualified(QStringLiteral("e"), {QStringLiteral("CedulaVecindad"), QStringLiteral("NumeroIGSS"),
                                         QStringLiteral("FechaIngreso"), QStringLiteral("FechaFin"),
                                         QStringLiteral("Laborando"), QStringLiteral("Nacionalidad"),
                                         QStringLiteral("Genero"), QStringLiteral("fechaNacimiento"),
                                         QStringLiteral("Profesion")});
    c << Col{QStringLiteral("edad"), QStringLiteral("TIMESTAMPDIFF(YEAR, e.fechaNacimiento, NOW())")};
    return c;
}

// The book's employee joins are left joins like the sheets': the book of an
// employee whose department or position row is gone still prints every line.
ReportDataset bookHeader(const QSqlDatabase &db, int codemp)
{
    // One row for the employee, whatever the year. It is empty when no personnel row has that
    // CODEMP.
    Cols c{{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")}, {QStringLiteral("CODEMP"), QStringLiteral("e.CODEMP")}};
    c << bookEmployeeCols();
    return select(db, QStringLiteral("LibroSalariosEncabezado"), c,
                  QStringLiteral(" FROM pers e LEFT JOIN deptos dp ON dp.DEPTOID = e.DEPTO"
                                 " LEFT JOIN pts t ON t.PTOID = e.PUESTO WHERE e.CODEMP = ?"),
                  {codemp});
}

// The employee's lines for one year, with the employee columns repeated on each row, the computed
// book fields, and the sheet numbering.
ReportDataset bookLines(const QSqlDatabase &db, int codemp, int year, const QString &filter)
{
    Cols c{{QStringLiteral("CODEMP"), QStringLiteral("d.PERSONAL")},
           {QStringLiteral("DETPLAID"), QStringLiteral("d.DETPLAID")},
           {QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")},
           {QStringLiteral("IDPLA"), QStringLiteral("p.IDPLA")}};
    c << headerSet();
    c << Col{QStringLiteral("nombres"), QStringLiteral("e.nombres")};
    c << bookEmployeeCols();
    c << qualified(QStringLiteral("d"), lineAmountColumns());
    // d.Nota is selected under two names, dNota and Nota.
    c << Col{QStringLiteral("dNota"), QStringLiteral("d.Nota")} << Col{QStringLiteral("Nota"), QStringLiteral("d.Nota")};
    c << qualified(QStringLiteral("d"), {QStringLiteral("oBruto"), QStringLiteral("aLab"), QStringLiteral("aPat"),
                                         QStringLiteral("aIrtra"), QStringLiteral("aIntecap"), QStringLiteral("oOrdi"),
                                         QStringLiteral("oExtra"), QStringLiteral("oLab"), QStringLiteral("oPat"),
                                         QStringLiteral("onet"), QStringLiteral("Igss"), QStringLiteral("Irtra"),
                                         QStringLiteral("Intecap"), QStringLiteral("Linea"), QStringLiteral("Transferencia")});
    // Every line of the year: no upper bound on line ids.
    ReportDataset ds = select(db, QStringLiteral("LibroSalarios1"), c,
                              kLineJoins + QStringLiteral(" WHERE d.PERSONAL = ? AND p.Anio = ?"
                                                          " ORDER BY p.Anio, p.Mes, p.FECHA, d.Linea, d.DETPLAID"),
                              {codemp, year});
    // The filter runs before the fields are computed and before the sheet numbering, so cHoja and
    // nuevaHoja count only the rows that remain.
    applyGridFilter(ds, filter);
    const AmountReader amounts(ds);
    const int mes = column(ds, QStringLiteral("pMes")), operado = column(ds, QStringLiteral("Operado")),
              lab = column(ds, QStringLiteral("Laborando")), fin = column(ds, QStringLiteral("FechaFin")),
              cedula = column(ds, QStringLiteral("CedulaVecindad"));
    // The regional short date format is read once and used for every row's cFinFecha.
    const QString dateFormat = payroll::regionalShortDate();
    addFields(ds,
              {QStringLiteral("cmes"), QStringLiteral("cordi"), QStringLiteral("cextra"), QStringLiteral("cbruto"),
               QStringLiteral("clab"), QStringLiteral("cpatronal"), QStringLiteral("cOtrosDesc"), QStringLiteral("dev"),
               QStringLiteral("ded"), QStringLiteral("net"), QStringLiteral("coperado"), QStringLiteral("iAguiBono"),
               QStringLiteral("cFinFecha"), QStringLiteral("cCedula")},
              [&](const QVariantList &row) {
                  const BookFields f = bookFields(amounts.read(row));
                  // A missing cordi becomes a null value rather than 0. cFinFecha is filled only
                  // when Laborando equals 1; otherwise it is empty.
                  return QVariantList{monthCaps(row.value(mes).toInt()),
                                      f.cordi ? QVariant(*f.cordi) : QVariant(),
                                      f.cextra, f.cbruto, f.clab, f.cpatronal, f.cOtrosDesc, f.dev, f.ded, f.net,
                                      row.value(operado).toInt() == 1 ? QStringLiteral("Sí") : QStringLiteral("No"),
                                      f.iAguiBono,
                                      row.value(lab).toInt() == 1 ? shortDateText(row.value(fin), dateFormat) : QString(),
                                      cedulaNumber(row.value(cedula).toString())};
              });
    // Book sheets: a sheet ends where the numbering starts again at 1;
    // nuevaHoja is "SI" on the first line of every sheet after the first.
    const int linea = column(ds, QStringLiteral("Linea"));
    // sheet and first persist across calls and change on each row, so the numbering depends on the
    // rows being visited once, in order. Traced on Linea values 1,2,3,1,2: cHoja 1,1,1,2,2 and
    // nuevaHoja "",""," ",SI,"". A first row with Linea 5 still opens sheet 1.
    int sheet = 0;
    bool first = true;
    addFields(ds, {QStringLiteral("cHoja"), QStringLiteral("nuevaHoja")}, [&](const QVariantList &row) {
        const bool starts = first || row.value(linea).toInt() == 1;
        const bool another = starts && !first;
        if (starts)
            ++sheet;
        first = false;
        return QVariantList{sheet, another ? QStringLiteral("SI") : QString()};
    });
    return ds;
}

ReportData bookHeaderReport(db::Session &s, const ReportArgs &args)
{
    // Just the book's header dataset with the company data, for the employee named by the
    // arguments.
    return withCompany(s.db(), {bookHeader(s.db(), requireEmployee(args))});
}

// The printed book numbers its sheets first, as the list editor does, when
// the operator may change the personnel file (numbering writes the lines);
// a reader prints the numbers as stored. A year without lines is refused.
int renumberForBook(db::Session &s, int codemp, int year)
{
    // Here detPermiso is asked with false, and its result chooses between renumbering and
    // counting. In either branch, lines is the number of the employee's lines in that year.
    constexpr int kPersonnelWrite = 15;
    const int lines = s.detPermiso(kPersonnelWrite, false)
                          ? personnel::renumberSalaryBook(s.db(), codemp, year)
                          : db::scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM detpla d JOIN pla p ON p.IDPLA = d.PLAID"
                                                              " WHERE d.PERSONAL = ? AND p.Anio = ?"),
                                       {codemp, year})
                                .toInt();
    // A year in which the employee has no lines is refused the same way whichever branch counted
    // them.
    if (lines == 0)
        throw RuleError(QStringLiteral("No hay ningun registro seleccionado ..."));
    return lines;
}

ReportData bookContent(db::Session &s, const ReportArgs &args)
{
    const int codemp = requireEmployee(args);
    // The year defaults to the current calendar year when none is given.
    const int year = args.year.value_or(QDate::currentDate().year());
    // Renumbering, when permitted, runs before the lines are read, so Linea and the sheet breaks
    // reflect the new numbering.
    renumberForBook(s, codemp, year);
    ReportDataset lines = bookLines(s.db(), codemp, year, args.filter);
    ReportData data;
    // These defaults make the layout print every line from the top. They are replaced only when a
    // single line is chosen.
    data.variables.insert(QStringLiteral("una_linea"), false);
    data.variables.insert(QStringLiteral("espacio_linea"), 0);
    // One line alone (--line) prints at its place on a sheet whose lines
    // are printed already: lowered by the lines above it, each
    // AltoLineaLibroSalarios high (in the layout's 1/96 inch).
    if (args.line) {
        QList<QVariantList> kept;
        // Only the row whose DETPLAID equals the chosen line is kept, from among the rows that
        // passed the filter.
        const int id = column(lines, QStringLiteral("DETPLAID")), linea = column(lines, QStringLiteral("Linea"));
        for (const QVariantList &row : std::as_const(lines.rows))
            if (row.value(id).toInt() == *args.line)
                kept << row;
        if (kept.isEmpty())
            throw RuleError(QStringLiteral("No hay ningun registro seleccionado ..."));
        lines.rows = kept;
        // The height is read from the first datos row in CODEMPRESA order.
        const int height = db::scalar(s.db(), QStringLiteral("SELECT AltoLineaLibroSalarios FROM datos ORDER BY CODEMPRESA LIMIT 1")).toInt();
        data.variables.insert(QStringLiteral("una_linea"), true);
        // Traced: Linea 4 with a height of 20 gives (4 − 1) × 20 = 60. Linea 1, a Linea of 0 or
        // less, or a negative height gives 0.
        data.variables.insert(QStringLiteral("espacio_linea"), std::max(0, kept.first().value(linea).toInt() - 1) * std::max(0, height));
    }
    // Unlike the other builders, the data is assembled by hand: the lines dataset first, then the
    // company dataset.
    data.datasets << lines << companyDataset(s.db());
    data.variables.insert(QStringLiteral("codanio"), year);
    return data;
}

ReportData bookComplete(db::Session &s, const ReportArgs &args)
{
    const int codemp = requireEmployee(args);
    const int year = args.year.value_or(QDate::currentDate().year());
    // Renumbering happens before both datasets are read. The header comes after the lines in the
    // dataset list.
    renumberForBook(s, codemp, year);
    ReportDataset header = bookHeader(s.db(), codemp);
    ReportData data = withCompany(s.db(), {bookLines(s.db(), codemp, year, args.filter), header});
    data.variables.insert(QStringLiteral("codanio"), year);
    return data;
}

// What each employee owes of loans and advances, by department, with the
// department totals.
ReportData loanBalances(db::Session &s, const ReportArgs &)
{
    // Three datasets: one row per employee, one per department, and one grand total.
    ReportDataset employees;
    employees.name = QStringLiteral("SaldosPrestamos");
    employees.fields = QStringList{QStringLiteral("Departamento"), QStringLiteral("CODEMP"), QStringLiteral("nombres"),
                                   QStringLiteral("Prestamos"), QStringLiteral("Anticipos"), QStringLiteral("Saldo")};
    ReportDataset departments;
    departments.name = QStringLiteral("SaldosDepto");
    departments.fields = QStringList{QStringLiteral("Departamento"), QStringLiteral("Empleados"), QStringLiteral("Prestamos"),
                                     QStringLiteral("Anticipos"), QStringLiteral("Saldo")};
    for (const payroll::EmployeeLoanBalance &b : payroll::loanBalancesByDepartment(s.db())) {
        employees.rows << QVariantList{b.departamento, b.codemp, b.nombres, b.balances.prestamos, b.balances.anticipos, b.balances.total()};
        // A department row starts whenever the department name differs from the last row's. This
        // depends on loanBalancesByDepartment returning each department's employees together;
        // separated runs of one department would give two rows.
        if (departments.rows.isEmpty() || departments.rows.last().value(0).toString() != b.departamento)
            departments.rows << QVariantList{b.departamento, 0, 0.0, 0.0, 0.0};
        QVariantList &d = departments.rows.last();
        // d[1] counts employees. d[2] to d[4] are running sums, each rounded with round2 after
        // every addition.
        d[1] = d[1].toInt() + 1;
        d[2] = payroll::round2(d[2].toDouble() + b.balances.prestamos);
        d[3] = payroll::round2(d[3].toDouble() + b.balances.anticipos);
        d[4] = payroll::round2(d[4].toDouble() + b.balances.total());
    }
    // The grand total as a row of its own: it prints (as zeros) when nobody
    // owes anything.
    ReportDataset total;
    total.name = QStringLiteral("SaldosTotal");
    total.fields = QStringList{QStringLiteral("Empleados"), QStringLiteral("Prestamos"), QStringLiteral("Anticipos"), QStringLiteral("Saldo")};
    // The employee count comes from the employee rows, and the amounts from the department rows.
    // Index i in the total takes d[i + 1] because department rows carry the name at 0 and the
    // count at 1.
    QVariantList sum{int(employees.rows.size()), 0.0, 0.0, 0.0};
    for (const QVariantList &d : std::as_const(departments.rows))
        for (int i = 1; i < 4; ++i)
            sum[i] = payroll::round2(sum[i].toDouble() + d[i + 1].toDouble());
    total.rows << sum;
    return withCompany(s.db(), {employees, departments, total});
}

} // namespace

void registerPayrollReports()
{
    // Each entry gives the report name, layout name, argument help, permission and builder.
    // planilla1 and planilla2 share sheetF1 with different layouts. Recibo1 has permission 0
    // because receipts checks the payroll or personnel permission itself, depending on the
    // arguments.
    const ReportEntry entries[] = {
        reportEntry("planilla1", "planillaf1", "--payroll ID", kPayrollRead, sheetF1),
        reportEntry("planilla2", "planillaf2", "--payroll ID", kPayrollRead, sheetF1),
        reportEntry("planilla3", "planillaf3", "--payroll ID", kPayrollRead, sheetF2),
        reportEntry("planillaDep", "planillafdep", "--payroll ID", kPayrollRead, sheetByDepartment),
        reportEntry("planillaPts", "planillafpts", "--payroll ID", kPayrollRead, sheetByPosition),
        reportEntry("Recibo1", "recibo1", "--payroll ID | --employee CODEMP [--filter TEXT]", 0, receipts),
        reportEntry("base_caculo_bono14", "rptBaseCalculoBono14", "--payroll ID (planilla de BONO 14)", kPayrollRead, bono14Base),
        reportEntry("planilla_bono14", "rptPlanillaBono14", "--payroll ID", kPayrollRead, bono14Sheet),
        reportEntry("historia_salarial", "rptHistoriaSalarial", "--employee CODEMP", kPersonnelRead, salaryHistory),
        reportEntry("LibroSalariosEncabezado", "rptEncabezadoLibroSalarios", "--employee CODEMP", kPersonnelRead, bookHeaderReport),
        reportEntry("LibroSalariosContenido", "rptLibroSalarios1", "--employee CODEMP --year Y [--filter TEXT | --line DETPLAID]", kPersonnelRead,
                    bookContent),
        reportEntry("LibroSalariosCompleto", "rptLibroSalarios2", "--employee CODEMP --year Y [--filter TEXT]", kPersonnelRead,
                    bookComplete),
        reportEntry("saldos_prestamos", "rptSaldosPrestamos", "", kPayrollRead, loanBalances),
    };
    // Each entry is registered in the order it appears in the table.
    for (const ReportEntry &e : entries)
        registerReport(e);
    // The cost summary and ISR reports are registered after this file's own entries.
    registerCostSummaryReports();
    registerIsrReports();
}

} // namespace nomivar::reports
