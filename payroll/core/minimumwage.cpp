#include "payroll/core/minimumwage.h"
#include "db/core/companysettings.h"
#include "db/core/connection.h"
#include "payroll/core/payrollaccess.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <cmath>

namespace nomivar::payroll {

namespace {

// Days (or periods) kept as whole ten-thousandths, as the line stores them.
qint64 tenThousandths(double days)
{
    return qint64(std::llround(static_cast<long double>(days) * 10000.0L));
}

QString daysText(double days)
{
    return QString::number(days, 'f', days == std::floor(days) ? 0 : 2);
}

} // namespace

qint64 proratedMinimumCents(qint64 monthlyCents, const LineInputs &line)
{
    const qint64 worked = tenThousandths(line.PerTrab);
    const qint64 base = tenThousandths(line.PerBase);
    qint64 num = 1, den = 1;
    if (worked != 0 && base != 0) {
        num = worked;
        den = base;
    }
    if (line.FactorBase != 0 && line.FactorTrabajo != line.FactorBase) {
        num = num * line.FactorBase + qint64(line.FactorTrabajo - line.FactorBase) * den;
        den = den * line.FactorBase;
    }
    if (den < 0) {
        num = -num;
        den = -den;
    }
    if (num <= 0 || monthlyCents <= 0)
        return 0;
    // Cut to the cent: no fraction of a cent is demanded, so a salary at the
    // minimum, prorated and rounded as the line rounds it, is never listed.
    return monthlyCents * num / den;
}

bool belowProratedMinimum(qint64 payCents, qint64 monthlyMinimumCents, const LineInputs &line)
{
    return payCents < proratedMinimumCents(monthlyMinimumCents, line);
}

QStringList MinimumWageReview::texts() const
{
    QStringList out;
    if (!overtimeWarning.isEmpty())
        out << overtimeWarning;
    for (const MinimumWageLine &l : below)
        out << QStringLiteral("Recibo %1, %2 (%3): pago ordinario %4 por %5 de %6 días, menor que el salario mínimo de esos días %7 (%8, %9, %10).")
                   .arg(QString::number(l.DETPLAID), QString::number(l.CODEMP), l.nombres, personnel::formatCents(l.payCents),
                        daysText(l.PerTrab), daysText(l.PerBase), personnel::formatCents(l.minimumCents), l.place.zone,
                        db::wageActivityCaption(l.place.activity).toLower(), QString::number(l.minimumYear));
    for (const QString &place : unknownPlaces)
        out << QStringLiteral("No hay salario mínimo registrado para %1 en %2: sus recibos no se revisaron.").arg(place).arg(year);
    return out;
}

MinimumWageReview reviewMinimumWage(const db::Session &session, int idpla)
{
    checkPayrollRead(session);
    const PayrollHeader header = requireHeader(session.db(), idpla);
    MinimumWageReview review;
    review.IDPLA = idpla;
    const QVariant anio = db::scalar(session.db(), QStringLiteral("select Anio from pla where IDPLA = ?"), {idpla});
    review.year = anio.isNull() || anio.toInt() == 0 ? header.FECHA.year() : anio.toInt();
    review.salaryPayroll = header.category() == kSalarios;
    if (!review.salaryPayroll)
        return review;

    // Código de Trabajo art. 121: overtime is paid with at least 50 % more
    // than the ordinary wage. Compared in thousandths of the factor.
    const qint64 factor = std::llround(static_cast<long double>(header.rates.ExtrasBase) * 1000.0L);
    if (factor < kMinimumOvertimeFactorThousandths)
        review.overtimeWarning =
            QStringLiteral("El factor de horas extra de la planilla es %1, menor que 1.5: el Código de Trabajo (art. 121) manda pagar "
                           "las horas extraordinarias con al menos un 50 % más del salario ordinario.")
                .arg(QString::number(header.rates.ExtrasBase, 'g', 6));

    const personnel::WagePlace company = personnel::companyWagePlace(session.db());
    QHash<int, std::pair<QString, personnel::WagePlace>> employees;
    QSqlQuery q = db::exec(session.db(),
                           QStringLiteral("select distinct p.CODEMP, p.nombres, p.Circunscripcion, p.ActividadEconomica from detpla d"
                                          " join pers p on p.CODEMP = d.PERSONAL where d.PLAID = ?"),
                           {idpla});
    while (q.next()) {
        personnel::WagePlace place = company;
        if (!q.value(2).isNull() && !q.value(2).toString().trimmed().isEmpty())
            place.zone = q.value(2).toString().trimmed();
        if (!q.value(3).isNull() && !q.value(3).toString().trimmed().isEmpty())
            place.activity = q.value(3).toString().trimmed();
        employees.insert(q.value(0).toInt(), {q.value(1).toString(), place});
    }

    QHash<QString, std::optional<personnel::MinimumWage>> minimums;
    for (const LineRow &row : readLines(session.db(), idpla, true)) {
        const LineInputs in = inputsOf(row);
        if (personnel::toCents(in.iBase) == 0)
            continue;
        const int codemp = row.value(QStringLiteral("PERSONAL")).toInt();
        const auto &[nombres, place] = employees.value(codemp);
        const QString key = place.zone + QLatin1Char('/') + place.activity;
        if (!minimums.contains(key))
            minimums.insert(key, personnel::minimumWageInForce(session.db(), review.year, place.zone, place.activity));
        const std::optional<personnel::MinimumWage> &minimum = minimums[key];
        if (!minimum) {
            const QString text = place.zone + QStringLiteral(", ") + db::wageActivityCaption(place.activity).toLower();
            if (!review.unknownPlaces.contains(text))
                review.unknownPlaces << text;
            continue;
        }
        const qint64 pay = personnel::toCents(row.value(QStringLiteral("oOrdi")).toDouble());
        if (!belowProratedMinimum(pay, minimum->monthlyCents, in))
            continue;
        MinimumWageLine line;
        line.DETPLAID = row.value(QStringLiteral("DETPLAID")).toInt();
        line.CODEMP = codemp;
        line.nombres = nombres;
        line.place = place;
        line.PerTrab = in.PerTrab;
        line.PerBase = in.PerBase;
        line.payCents = pay;
        line.minimumCents = proratedMinimumCents(minimum->monthlyCents, in);
        line.minimumYear = minimum->year;
        review.below << line;
    }
    return review;
}

} // namespace nomivar::payroll
