#include "db/core/cleartextguard.h"

#include <mysql.h>
#include <mysql/plugin_auth.h>

#include <mutex>

namespace nomivar::db {

namespace {

thread_local bool requested = false;

// The library's description of an authentication method. Its own header for
// it does not compile as installed (it includes a file the package lacks),
// so the layout is spelled here from the common part it shares with every
// client plugin; type 2 and interface 1.0 are the library's numbers for
// authentication methods.
struct AuthenticationMethod
{
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
constexpr int authenticationType = 2;
constexpr unsigned authenticationInterface = 0x0100;

int refuse(MYSQL_PLUGIN_VIO *, MYSQL *)
{
    requested = true;
    return CR_ERROR;
}

// The library keeps the names, not copies of them.
AuthenticationMethod clearPasswordStandIn = {
    authenticationType, authenticationInterface,
    "mysql_clear_password", "Nomivar", "Refuses to send the password in clear text",
    {1, 0, 0}, "GPL", nullptr, nullptr, nullptr, nullptr, refuse};

AuthenticationMethod dialogStandIn = {
    authenticationType, authenticationInterface,
    "dialog", "Nomivar", "Refuses to send the password in clear text",
    {1, 0, 0}, "GPL", nullptr, nullptr, nullptr, nullptr, refuse};

std::mutex guardMutex;

// Registered now, or registered before; false when the library already holds
// the real method under that name.
bool standInInPlace(MYSQL *handle, AuthenticationMethod &standIn)
{
    auto *plugin = reinterpret_cast<st_mysql_client_plugin *>(&standIn);
    if (mysql_client_register_plugin(handle, plugin))
        return true;
    // Already loaded: asking for it now loads nothing, it answers what is there.
    return mysql_client_find_plugin(handle, standIn.name, authenticationType) == plugin;
}

} // namespace

bool installClearTextGuard()
{
    requested = false;
    // The library forgets registered methods whenever its last connection
    // closes (the driver ends it), so this runs before every connection.
    const std::lock_guard lock(guardMutex);
    MYSQL *handle = mysql_init(nullptr);
    if (!handle)
        return false;
    const bool ok = standInInPlace(handle, clearPasswordStandIn) && standInInPlace(handle, dialogStandIn);
    mysql_close(handle);
    return ok;
}

bool clearTextPasswordWasRequested()
{
    return requested;
}

} // namespace nomivar::db
