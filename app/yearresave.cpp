#include "app/yearresave.h"
#include "db/core/connection.h"
#include "payroll/core/generation.h"

#include <QSqlQuery>

namespace nomivar::app {

void resavePayrollYear(db::Session &session, int year, const std::function<void(int done, int total)> &step)
{
    QList<int> payrolls;
    QSqlQuery q = db::exec(session.db(), QStringLiteral("select IDPLA from pla where Anio = ? order by IDPLA"), {year});
    while (q.next())
        payrolls << q.value(0).toInt();
    const int total = int(payrolls.size());
    step(0, total);
    for (int i = 0; i < total; ++i) {
        payroll::recalculateAll(session, payrolls[i]);
        step(i + 1, total);
    }
}

} // namespace nomivar::app
