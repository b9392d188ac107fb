/*
 * Maps each employee on payroll idpla to their highest DETPLAID with one grouped query; employees
 * without a line on it are absent.
 */
#include "payroll/core/linerecords.h"
#include "db/core/connection.h"

#include <QSqlQuery>

namespace nomivar::payroll {

QHash<int, int> lastLineOfEach(const QSqlDatabase &db, int idpla)
{
    QHash<int, int> lineOf;
    QSqlQuery q = db::exec(db, QStringLiteral("select PERSONAL, max(DETPLAID) from detpla where PLAID = ? group by PERSONAL"), {idpla});
    while (q.next())
        lineOf.insert(q.value(0).toInt(), q.value(1).toInt());
    return lineOf;
}

} // namespace nomivar::payroll
