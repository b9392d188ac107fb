#include "reports/widgets/reportpreview.h"
#include "reports/widgets/reportpreviewwindow.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "ui/widgets/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace nomivar::reports {

namespace {

// Shows progress once laying out takes long enough to notice; the operator
// may cancel a long report.
PreparedReport prepareWithProgress(QWidget *parent, db::Session &session, const ReportEntry &entry, const ReportArgs &args)
{
    QProgressDialog progress(QStringLiteral("Preparando el reporte ..."), QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setWindowTitle(ui::applicationTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorGuard
    {
        ~CursorGuard() { QApplication::restoreOverrideCursor(); }
    } guard;
    return prepareReport(session, entry, args, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

} // namespace

QWidget *previewReport(QWidget *parent, const ReportEntry &entry, const ReportArgs &args, db::Session &session)
{
    try {
        return showPreview(parent, prepareWithProgress(parent, session, entry, args));
    } catch (const RuleError &e) {
        ui::errorBox(parent, e.message());
        return nullptr;
    }
}

QWidget *previewReport(QWidget *parent, const QString &reportName, const ReportArgs &args, db::Session &session)
{
    const ReportEntry *entry = findReport(reportName);
    if (!entry) {
        ui::errorBox(parent, QStringLiteral("No existe el reporte \"%1\".").arg(reportName));
        return nullptr;
    }
    return previewReport(parent, *entry, args, session);
}

QWidget *showPreview(QWidget *parent, PreparedReport report)
{
    auto *w = new ReportPreviewWindow(std::move(report), parent);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace nomivar::reports
