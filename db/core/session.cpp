#include "db/core/session.h"
#include "base/core/errors.h"
#include "db/core/guards.h"

#include <QHash>
#include <QSqlError>
#include <mutex>

namespace nomivar::db {

Session::Session(const QString &connectionName, const ConnectionParams &params)
    : m_connectionName(connectionName), m_params(params)
{
}

QSqlDatabase Session::db() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Session::isOpen() const
{
    return !m_connectionName.isEmpty() && QSqlDatabase::contains(m_connectionName) && db().isOpen();
}

bool Session::detPermiso(int code, bool withMessage) const
{
    bool granted = false;
    if (m_user) {
        if (code >= 1 && code <= 19) {
            const QVariant &flag = m_user->flags[size_t(code)];
            bool ok = false;
            const int value = flag.isNull() ? 0 : flag.toInt(&ok);
            granted = ok && value != 0;
        }
        if (m_user->programmer)
            granted = true;
    }
    if (granted || !withMessage)
        return granted;
    throw RuleError(permissionRefusal());
}

namespace {

struct OpenTransaction
{
    int depth = 0;
    bool doomed = false;   // an inner transaction was left without commit
};

std::mutex transactionsMutex;
QHash<QString, OpenTransaction> &openTransactions()
{
    static QHash<QString, OpenTransaction> map;
    return map;
}

} // namespace

bool inTransaction(const QSqlDatabase &db)
{
    const std::lock_guard lock(transactionsMutex);
    return openTransactions().value(db.connectionName()).depth > 0;
}

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    const std::lock_guard lock(transactionsMutex);
    OpenTransaction &t = openTransactions()[m_db.connectionName()];
    if (t.depth == 0) {
        if (!m_db.transaction()) {
            openTransactions().remove(m_db.connectionName());
            throw DbError(serverMessage(m_db.lastError()));
        }
        m_outer = true;
        t.doomed = false;
    }
    ++t.depth;
}

Transaction::~Transaction()
{
    const std::lock_guard lock(transactionsMutex);
    OpenTransaction &t = openTransactions()[m_db.connectionName()];
    if (!m_done) {
        if (m_outer)
            m_db.rollback();
        else
            t.doomed = true;
    }
    if (--t.depth <= 0)
        openTransactions().remove(m_db.connectionName());
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (!m_outer) {
        m_done = true;
        return;
    }
    bool doomed = false;
    {
        const std::lock_guard lock(transactionsMutex);
        doomed = openTransactions().value(m_db.connectionName()).doomed;
    }
    if (doomed)
        throw DbError(QStringLiteral("Una parte de la operación falló; no se guardó nada."));
    if (!m_db.commit()) {
        // A cluster refuses a transaction at its commit when another server
        // committed a change to the same rows first.
        if (m_db.lastError().nativeErrorCode() == u"1213")
            throw ConflictError(conflictMessage());
        throw DbError(serverMessage(m_db.lastError()));
    }
    m_done = true;
}

} // namespace nomivar::db
