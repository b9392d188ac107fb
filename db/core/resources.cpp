#include "db/core/resources.h"

#include <QtGlobal>
#include <mutex>

static void initDbResources()
{
    Q_INIT_RESOURCE(db);
}

namespace nomivar::db {

void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, initDbResources);
}

} // namespace nomivar::db
