#include "accounting/widgets/accountingwindows.h"
#include "admin/widgets/adminwindows.h"
#include "attendance/widgets/attendancewindows.h"
#include "payroll/core/generation.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/widgets/unitwindows.h"
#include "filings/widgets/filingwindows.h"
#include "settlement/widgets/settlementdialog.h"
#include "ui/widgets/deskstyle.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/language.h"
#include "db/core/deploysettings.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/splash.h"

#include <QApplication>

using namespace nomivar;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Guatemalan numbers, dates and Qt texts whatever the machine's locale.
    ui::applyLanguage(&application, db::DeploySettings::load().locale);

    auto *splash = new ui::SplashWindow;
    splash->setStatus(QStringLiteral("Cargando ... Espere un momento por favor"));
    splash->show();
    splash->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QApplication::setStyle(ui::deskStyle());
    QApplication::setApplicationName(ui::applicationTitle());
    QApplication::setOrganizationName(ui::organisationName());

    ui::SessionData datos;
    ui::MainWindow window(&datos);
    // The accounting link lives as long as the program; its service account
    // is a deployment setting.
    accounting::LinkContext accountingLink;
    accountingLink.service = db::DeploySettings::load().accountingService;
    accountingLink.link.setDefaults(accounting::AccountingLink::builtInDefaults(accountingLink.service));
    admin::registerAdminWindows(window, &payroll::resaveYear);
    payroll::installPayrollWindows(window, {[&datos](payroll::PayrollWindow *w) {
        w->addReceiptsTool(QStringLiteral("Partida de planilla (contabilidad)"), [w, &datos] {
            if (w->idpla() <= 0) {
                ui::errorBox(w, QStringLiteral("PRIMERO AGREGUE UNA PLANILLA NUEVA POR FAVOR ..."));
                return;
            }
            ui::openModal(new accounting::JournalDialog(datos.session(), w->idpla(), w));
        });
    }});
    accounting::registerAccountingWindows(window, accountingLink);
    window.setAfterLogin([&window, &accountingLink](ui::SessionData *data) {
        accounting::connectAtLogin(&window, data->session().db(), accountingLink);
    });
    personnel::registerPersonnelWindows(window);
    settlement::registerSettlementWindows(window);
    filings::registerFilingWindows(window, &datos);
    attendance::registerAttendanceWindows(window);
    splash->setMainWindow(&window);
    window.showMaximized();
    return application.exec();
}
