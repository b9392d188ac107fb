#pragma once
#include "db/widgets/tfactualizaciones.h"

namespace nomivar::ui {
class MainWindow;
}

namespace nomivar::db {

// Gives the main window's actions Datos, ConfigVarias, Usuarios and
// Actualizaciones their windows.
void registerDbWindows(ui::MainWindow &main, YearResave resave = {});

} // namespace nomivar::db
