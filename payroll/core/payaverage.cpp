#include "payroll/core/payaverage.h"
#include "db/core/connection.h"

#include <QDateTime>
#include <QSqlQuery>
#include <algorithm>

namespace nomivar::payroll {

MonthsPay payOfMonths(const QSqlDatabase &db, int codemp, const QString &expr, const QDate &from, const QDate &to, const QDate &hired,
                      const QDate &end)
{
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select coalesce(p.Anio, year(p.FECHA)), coalesce(p.Mes, month(p.FECHA)), sum(%1) from detpla d"
                                          " join pla p on p.IDPLA = d.PLAID where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS'"
                                          " and p.FECHA > ? and p.FECHA < ? group by 1, 2")
                               .arg(expr),
                           {codemp, QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
    MonthsPay r;
    while (q.next()) {
        const QDate first(q.value(0).toInt(), q.value(1).toInt(), 1);
        if (!first.isValid())
            continue;
        const QDate last = first.addMonths(1).addDays(-1);
        const QDate a = hired.isValid() ? std::max(first, hired) : first;
        const QDate b = end.isValid() ? std::min(last, end) : last;
        const double part = a > b ? 0.0 : double(a.daysTo(b) + 1) / double(first.daysInMonth());
        if (part <= 0.0)
            continue;
        r.sum += q.value(2).toDouble();
        r.months += part;
    }
    return r;
}

} // namespace nomivar::payroll
