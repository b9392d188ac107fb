#include "db/core/guards.h"
#include "db/core/connection.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

namespace nomivar::db {

void claimGuard(const QSqlDatabase &db, const QString &name)
{
    if (!inTransaction(db))
        return;
    exec(db, QStringLiteral("insert into candados (nombre, veces) values (?, 1) on duplicate key update veces = veces + 1"), {name});
}

void conflictPause(int attempt)
{
    const int base = 50 << std::min(attempt, 5);
    QThread::msleep(base + QRandomGenerator::global()->bounded(base));
}

Lease::Lease(const QSqlDatabase &db, const QString &name, int seconds)
    : m_db(db), m_name(name), m_holder(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_seconds(std::max(seconds, 1))
{
}

Lease::~Lease()
{
    try {
        release();
    } catch (const RuleError &) {
        // The connection is gone: the lease runs out by itself.
    }
}

bool Lease::tryTake()
{
    if (m_held)
        return true;
    try {
        Transaction tx(m_db);
        exec(m_db, QStringLiteral("insert ignore into candados (nombre) values (?)"), {m_name});
        QSqlQuery q = exec(m_db, QStringLiteral("select dueno is not null and hasta > now() from candados where nombre = ? for update"), {m_name});
        if (q.next() && q.value(0).toInt() == 1)
            return false;
        exec(m_db, QStringLiteral("update candados set dueno = ?, hasta = now() + interval ? second, veces = veces + 1 where nombre = ?"),
             {m_holder, m_seconds, m_name});
        tx.commit();
    } catch (const ConflictError &) {
        return false;   // another one took it at the same moment
    }
    m_held = true;
    return true;
}

void Lease::renew()
{
    const int n = exec(m_db, QStringLiteral("update candados set hasta = now() + interval ? second, veces = veces + 1"
                                            " where nombre = ? and dueno = ?"),
                       {m_seconds, m_name, m_holder})
                      .numRowsAffected();
    if (n != 1) {
        m_held = false;
        throw DbError(QStringLiteral("La operación dejó de responder por más de %1 segundos y otra la reemplazó; no se guardó esta parte.")
                          .arg(m_seconds));
    }
}

void Lease::release()
{
    if (!m_held)
        return;
    m_held = false;
    exec(m_db, QStringLiteral("update candados set dueno = null, hasta = null, veces = veces + 1 where nombre = ? and dueno = ?"),
         {m_name, m_holder});
}

} // namespace nomivar::db
