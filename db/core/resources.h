#pragma once

namespace nomivar::db {
// The SQL scripts are compiled into this static library; registers them
// before first use.
void ensureResources();
} // namespace nomivar::db
