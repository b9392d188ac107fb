#include "admin/widgets/adminwindows.h"
#include "admin/widgets/auditwindow.h"
#include "admin/widgets/backupwindow.h"
#include "admin/widgets/companywindow.h"
#include "admin/widgets/userswindow.h"
#include "ui/widgets/childservice.h"

namespace nomivar::admin {

using namespace db;

void registerAdminWindows(ui::WindowOpeners &main, YearResave resave)
{
    main.setOpener(QStringLiteral("Datos"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<CompanyWindow>(area, data); });
    main.setOpener(QStringLiteral("ConfigVarias"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<SettingsWindow>(area, data); });
    main.setOpener(QStringLiteral("Usuarios"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<UsersWindow>(area, data); });
    main.setOpener(QStringLiteral("Actualizaciones"), [resave](ui::ChildArea *area, ui::SessionData *data) {
        ui::openChild<UpgradesWindow>(area, data, resave);
    });
    main.setOpener(QStringLiteral("Auditoria"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<AuditWindow>(area, data); });
    main.setOpener(QStringLiteral("CopiaSeguridad"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<BackupWindow>(area, data); });
}

} // namespace nomivar::admin
