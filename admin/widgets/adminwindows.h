#pragma once
#include "admin/widgets/upgradeswindow.h"

namespace nomivar::ui {
class WindowOpeners;
}

namespace nomivar::admin {

// Gives the main window's actions Datos, ConfigVarias, Usuarios, Auditoria,
// CopiaSeguridad and Actualizaciones their windows.
void registerAdminWindows(ui::WindowOpeners &main, YearResave resave = {});

} // namespace nomivar::admin
