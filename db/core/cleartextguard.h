#pragma once

namespace nomivar::db {

// The client library hands the password over as it is to a server that asks
// for it with the "mysql_clear_password" or "dialog" methods; a machine that
// poses as the database server (or the accounting server) would get it that
// way. installClearTextGuard() puts refusing stand-ins in their place before
// the library can load the real ones. It returns false when the real ones
// are already loaded in this process: the connection must not be opened.
bool installClearTextGuard();

// Whether a server asked this thread's last connection for the password in
// clear text; reset by installClearTextGuard().
bool clearTextPasswordWasRequested();

} // namespace nomivar::db
