#include "reports/core/catalogue.h"

#include <QMutex>
#include <algorithm>

namespace nomivar::reports {

namespace {

struct Catalogue
{
    QMutex mutex;
    QList<ReportEntry> entries;
    bool builtIn = false;
};

Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

// The built-in reports register on first use; they call registerReport
// themselves, so the lock is not held while they run.
void ensureBuiltIn()
{
    Catalogue &c = catalogue();
    {
        QMutexLocker lock(&c.mutex);
        if (c.builtIn)
            return;
        c.builtIn = true;
    }
    registerBuiltInReports();
}

} // namespace

void registerReport(const ReportEntry &entry)
{
    Catalogue &c = catalogue();
    QMutexLocker lock(&c.mutex);
    for (ReportEntry &e : c.entries)
        if (e.name.compare(entry.name, Qt::CaseInsensitive) == 0) {
            e = entry;
            return;
        }
    c.entries.append(entry);
}

const ReportEntry *findReport(const QString &name)
{
    ensureBuiltIn();
    Catalogue &c = catalogue();
    QMutexLocker lock(&c.mutex);
    for (const ReportEntry &e : c.entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QList<ReportEntry> allReports()
{
    ensureBuiltIn();
    Catalogue &c = catalogue();
    QMutexLocker lock(&c.mutex);
    QList<ReportEntry> list = c.entries;
    std::sort(list.begin(), list.end(), [](const ReportEntry &a, const ReportEntry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return list;
}

} // namespace nomivar::reports
