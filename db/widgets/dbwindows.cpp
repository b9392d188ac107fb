/*
 * Binds four main-window action names to openers; each opener creates its child window in the main
 * window's child area with the shared company data.
 */
#include "db/widgets/dbwindows.h"
#include "db/widgets/tfdatos.h"
#include "db/widgets/tfusuarios.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/mainwindow.h"

namespace nomivar::db {

void registerDbWindows(ui::MainWindow &main, YearResave resave)
{
    main.setOpener(QStringLiteral("Datos"),
                   [](ui::MainWindow &m) { ui::openChild<Tfdatos>(m.childArea(), m.datos()); });
    main.setOpener(QStringLiteral("ConfigVarias"),
                   [](ui::MainWindow &m) { ui::openChild<Tfconfigvarias>(m.childArea(), m.datos()); });
    main.setOpener(QStringLiteral("Usuarios"),
                   [](ui::MainWindow &m) { ui::openChild<Tfusuarios>(m.childArea(), m.datos()); });
    // resave is copied into this lambda, so the caller's value need not outlive the call. Only the
    // updates window receives it.
    main.setOpener(QStringLiteral("Actualizaciones"), [resave](ui::MainWindow &m) {
        ui::openChild<Tfactualizaciones>(m.childArea(), m.datos(), resave);
    });
}

} // namespace nomivar::db
