#include "filings/widgets/filingwindows.h"
#include "base/core/errors.h"
#include "filings/core/employerreport.h"
#include "filings/core/igssreturn.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nomivar::filings {

namespace {

void writeText(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw RuleError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
}

QString money(double v) { return QLocale(QLocale::Spanish, QLocale::Guatemala).toString(v, 'f', 2); }

} // namespace

ObligationsPanel::ObligationsPanel(ui::SessionData *datos, QWidget *parent)
    : QWidget(parent), m_datos(datos), m_today([] { return QDate::currentDate(); })
{
    setObjectName(QStringLiteral("ObligationsPanel"));
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Calendario de obligaciones"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    v->addWidget(title);
    m_table = new QTableWidget(0, 5, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Obligación"), QStringLiteral("Período"), QStringLiteral("Vence"),
                                        QStringLiteral("Estado"), QStringLiteral("Base legal")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(m_table);
    setVisible(false);
}

void ObligationsPanel::refresh()
{
    m_table->setRowCount(0);
    if (!m_datos->isConnected()) {
        setVisible(false);
        return;
    }
    QList<Obligation> list;
    const QDate today = m_today();
    try {
        list = obligationsOn(today, readPayrollFacts(m_datos->session().db(), today));
    } catch (const RuleError &) {
        // The calendar is a convenience: a database that cannot be read
        // here shows no calendar rather than an error at every login.
        setVisible(false);
        return;
    }
    m_table->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const Obligation &o = list[i];
        const QStringList cells{o.name, o.period, o.due.toString(QStringLiteral("dd/MM/yyyy")), o.stateText(), o.rule};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 3 && o.overdue)
                item->setForeground(Qt::red);
            m_table->setItem(i, c, item);
        }
    }
    // The start page centres the panel at its size hint: ask for the width
    // and height of the whole table so that no column is cut and no scroll
    // bar shows. The legal basis, the longest text, wraps within what the
    // screen leaves it.
    QHeaderView *header = m_table->horizontalHeader();
    header->setStretchLastSection(false);
    m_table->resizeColumnsToContents();
    const int frame = 2 * m_table->frameWidth();
    const int last = m_table->columnCount() - 1;
    int fixed = frame;
    for (int c = 0; c < last; ++c)
        fixed += m_table->columnWidth(c);
    const QScreen *shown = screen();
    const int room = shown ? shown->availableGeometry().width() - 80 : fixed + m_table->columnWidth(last);
    const int narrowest = 240;
    m_table->setColumnWidth(last, std::clamp(m_table->columnWidth(last), narrowest, std::max(narrowest, room - fixed)));
    m_table->setWordWrap(true);
    m_table->resizeRowsToContents();
    int height = frame + header->sizeHint().height();
    for (int r = 0; r < m_table->rowCount(); ++r)
        height += m_table->rowHeight(r);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFixedSize(fixed + m_table->columnWidth(last), height);
    setVisible(true);
}

FilingDialog::FilingDialog(db::Session &session, Kind kind, QWidget *parent) : ButtonDialog(parent), m_session(session), m_kind(kind)
{
    setObjectName(kind == IgssReturn ? QStringLiteral("IgssReturnDialog") : QStringLiteral("EmployerReportDialog"));
    setWindowTitle(kind == IgssReturn ? QStringLiteral("Planilla del IGSS") : QStringLiteral("Informe del Empleador"));
    auto *form = new QFormLayout(body());
    const QDate previous = QDate::currentDate().addMonths(kind == IgssReturn ? -1 : -12);
    m_year = new QSpinBox(body());
    m_year->setRange(1990, 9999);
    m_year->setValue(previous.year());
    form->addRow(QStringLiteral("Año:"), m_year);
    if (kind == IgssReturn) {
        m_month = new QComboBox(body());
        for (int mth = 1; mth <= 12; ++mth)
            m_month->addItem(QLocale(QLocale::Spanish).standaloneMonthName(mth), mth);
        m_month->setCurrentIndex(previous.month() - 1);
        form->addRow(QStringLiteral("Mes:"), m_month);
    }
    m_result = new QLabel(body());
    m_result->setObjectName(QStringLiteral("resultado"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->setMinimumWidth(480);
    form->addRow(m_result);
    // The contributions report opened by the return comes forward when the
    // clerk closes this dialog, instead of staying behind the main window.
    connect(this, &QDialog::finished, this, [this] {
        if (m_preview) {
            m_preview->raise();
            m_preview->activateWindow();
        }
    });
    m_choose = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, windowTitle(), suggested,
                                            m_kind == IgssReturn ? QStringLiteral("Texto (*.txt)") : QStringLiteral("Libro de Excel (*.xlsx)"));
    };
}

void FilingDialog::accept()
{
    try {
        const int year = m_year->value();
        if (m_kind == IgssReturn) {
            const int month = m_month->currentData().toInt();
            const IgssMonth m = readIgssMonth(m_session, year, month);
            const QString path = m_choose(QStringLiteral("planilla_igss_%1_%2.txt").arg(year).arg(month, 2, 10, QLatin1Char('0')));
            if (path.isEmpty())
                return;
            writeText(path, igssReturnText(m, QDate::currentDate()));
            m_result->setText(QStringLiteral("%1 empleados. Salarios Q%2; cuota laboral Q%3; cuota patronal Q%4; IRTRA Q%5; INTECAP Q%6. "
                                             "Vence el %7. El reporte de cuotas se abre en la vista previa.")
                                  .arg(m.employees.size())
                                  .arg(money(m.base()), money(m.laboral()), money(m.patronal()), money(m.irtra()), money(m.intecap()),
                                       igssDueDate(year, month).toString(QStringLiteral("dd/MM/yyyy"))));
            reports::ReportArgs args;
            args.year = year;
            args.month = month;
            // The preview outlives this dialog.
            m_preview = reports::previewReport(parentWidget(), QStringLiteral("cuotas_igss"), args, m_session);
        } else {
            const filings::EmployerReport r = readEmployerReport(m_session, year);
            const QString path = m_choose(QStringLiteral("informe_empleador_%1.xlsx").arg(year));
            if (path.isEmpty())
                return;
            writeEmployerReport(r, path);
            m_result->setText(QStringLiteral("%1 trabajadores. Quedan en blanco (el sistema no los registra): %2")
                                  .arg(r.workers.size())
                                  .arg(notHeld().join(QStringLiteral(", "))));
        }
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    btncancelar()->setText(QStringLiteral("Cerrar"));
    btnaceptar()->setEnabled(false);
    // The whole result shows: the dialog grows to the text's height.
    adjustSize();
}

void registerFilingWindows(ui::WindowOpeners &main, ui::SessionData *datos)
{
    main.setOpener(QStringLiteral("PlanillaIGSS"), [](ui::ChildArea *area, ui::SessionData *data) {
        ui::openModal(new FilingDialog(data->session(), FilingDialog::IgssReturn, area));
    });
    main.setOpener(QStringLiteral("InformeEmpleador"), [](ui::ChildArea *area, ui::SessionData *data) {
        ui::openModal(new FilingDialog(data->session(), FilingDialog::EmployerReport, area));
    });
    main.addStartPanel(new ObligationsPanel(datos));
}

} // namespace nomivar::filings
