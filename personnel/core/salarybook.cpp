#include "personnel/core/salarybook.h"

#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "db/core/session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace nomivar::personnel {

QList<int> bookLineNumbers(int count, int perSheet)
{
    QList<int> out;
    out.reserve(count);
    int counter = 0;
    for (int i = 0; i < count; ++i) {
        ++counter;
        if (counter > perSheet)
            counter = 1;
        out << counter;
    }
    return out;
}

namespace {

[[noreturn]] void fail(const QSqlQuery &q)
{
    if (q.lastError().nativeErrorCode() == u"1213")
        throw db::ConflictError(db::conflictMessage());
    throw DbError(db::serverMessage(q.lastError()));
}

} // namespace

int renumberSalaryBook(const QSqlDatabase &db, int codemp, int year)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT NumeroLineasLibroSalarios FROM datos ORDER BY CODEMPRESA LIMIT 1")))
        fail(q);
    const int perSheet = q.next() ? q.value(0).toInt() : 0;

    return db::retrying(db, [&] {
        db::Transaction tx(db);
        // Locks the year's lines so two operators renumbering at once cannot
        // interleave their numbers.
        q.prepare(QStringLiteral("SELECT d.DETPLAID, d.Linea FROM detpla d JOIN pla p ON p.IDPLA = d.PLAID "
                                 "WHERE d.PERSONAL = ? AND p.Anio = ? "
                                 "ORDER BY p.Anio, p.Mes, p.IDPLA, d.DETPLAID FOR UPDATE"));
        q.addBindValue(codemp);
        q.addBindValue(year);
        if (!q.exec())
            fail(q);
        QList<int> ids;
        QList<QVariant> stored;
        while (q.next()) {
            ids << q.value(0).toInt();
            stored << q.value(1);
        }
        const QList<int> numbers = bookLineNumbers(int(ids.size()), perSheet);
        QSqlQuery u(db);
        u.prepare(QStringLiteral("UPDATE detpla SET Linea = ? WHERE DETPLAID = ?"));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // A line already at its place is not written again: printing right
            // after the editor renumbered costs no second round of writes.
            if (!stored.at(i).isNull() && stored.at(i).toInt() == numbers.at(i))
                continue;
            u.addBindValue(numbers.at(i));
            u.addBindValue(ids.at(i));
            if (!u.exec())
                fail(u);
        }
        tx.commit();
        return int(ids.size());
    });
}

} // namespace nomivar::personnel
