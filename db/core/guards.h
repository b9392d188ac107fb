#pragma once
#include "base/core/errors.h"
#include "db/core/session.h"

#include <QSqlDatabase>
#include <QString>

// Guards that hold on every server of a cluster. A locking read or a named
// server lock exists only on the server that took it: two operators on two
// servers would both get it. What holds everywhere is a row that every
// competing transaction writes: the cluster commits the first and refuses
// the others (ConflictError), as one server makes the others wait.

namespace nomivar::db {

// The server or the cluster rolled the transaction back because another one
// changed the same rows at once (deadlock, certification conflict). Nothing
// of it was saved; it can be run again from the start.
class ConflictError : public DbError
{
public:
    using DbError::DbError;
};

inline QString conflictMessage()
{
    return QStringLiteral("Otro usuario modificó estos datos al mismo tiempo; vuelva a intentar");
}

// Writes the guard row `name` (table candados) in the open transaction, so
// that of two transactions claiming the same name only one commits. Without
// an open transaction it does nothing: there is nothing to guard.
void claimGuard(const QSqlDatabase &db, const QString &name);

// Pauses a little before the next attempt, longer each time and never the
// same for two operators, so that they do not collide again.
void conflictPause(int attempt);

// Runs `work`, and again (`attempts` times in all) when its transaction was
// refused with a ConflictError. `work` opens its own transaction and must be
// safe to repeat: a second run reads again what the first one would have
// written. Inside an open transaction it runs once: the conflict belongs to
// the outer transaction, which is the one to repeat.
template <typename Work>
auto retrying(const QSqlDatabase &db, Work &&work, int attempts = 4) -> decltype(work())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const ConflictError &) {
            if (attempt >= attempts || inTransaction(db))
                throw;
        }
        conflictPause(attempt);
    }
}

// Held across several transactions (an import writes in batches): the row of
// `name` in candados records who holds it and until when. A holder renews it
// in each of its transactions; one that died (its machine or its server)
// lets go when that time passes.
class Lease
{
public:
    Lease(const QSqlDatabase &db, const QString &name, int seconds);
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    // One try, without waiting; outside any transaction. Whether it is held.
    bool tryTake();
    // In the caller's transaction: keeps holding it. Throws DbError when
    // another one took it over (this one stopped renewing in time).
    void renew();
    void release();
    bool held() const { return m_held; }

private:
    QSqlDatabase m_db;
    QString m_name;
    QString m_holder;
    int m_seconds;
    bool m_held = false;
};

} // namespace nomivar::db
