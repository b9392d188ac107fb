/*
 * Shows one month's vacation requests, for one department or for all, in a read-only table, and
 * writes the batch vacation notices for a single department. The department combo and the month
 * edit each call showMonth whenever they change. showMonth asks vacationsInMonth for the rows and
 * refills a QStandardItemModel with seven text cells per request. printNotices passes the path
 * from writeDepartmentNotices to m_openDocument, a replaceable function that by default opens the
 * file with the desktop's handler. Every RuleError ends up as text on the message line rather than
 * in a dialog.
 */
#include "personnel/widgets/departmentvacations.h"
#include "base/core/errors.h"
#include "personnel/core/orgunits.h"
#include "personnel/core/vacationnotice.h"
#include "personnel/core/vacations.h"
#include "ui/widgets/recordtables.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

// Formats a date as zero-padded day/month/year. For example, day 5 of month 3 becomes 05/03
// followed by the four-digit year.
QString dmy(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

DepartmentVacationsDialog::DepartmentVacationsDialog(ui::SessionData *data, QWidget *parent) : QDialog(parent), m_data(data)
{
    setWindowTitle(QStringLiteral("Vacaciones por departamento"));
    setObjectName(QStringLiteral("VacacionesDepartamento"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Departamento:"), this));
    m_department = new QComboBox(this);
    m_department->setObjectName(QStringLiteral("VacacionesDepto"));
    // The first entry carries id 0, which stands for all departments. Real department ids follow
    // it in the order that orderEntries returns them.
    m_department->addItem(QStringLiteral("(Todos)"), 0);
    for (const OrderEntry &e : orderEntries(data->session().db(), OrgKind::Department))
        m_department->addItem(e.name, e.id);
    form->addWidget(m_department, 1);
    form->addWidget(new QLabel(QStringLiteral("Mes:"), this));
    // Only the year and month of this date are ever read. The day is ignored.
    m_month = new QDateEdit(QDate::currentDate(), this);
    m_month->setObjectName(QStringLiteral("VacacionesMes"));
    m_month->setDisplayFormat(QStringLiteral("MM/yyyy"));
    form->addWidget(m_month);
    m_show = new QPushButton(QStringLiteral("Mostrar"), this);
    m_show->setObjectName(QStringLiteral("MostrarVacaciones"));
    form->addWidget(m_show);
    m_print = new QPushButton(QStringLiteral("Goce Lote"), this);
    m_print->setObjectName(QStringLiteral("GoceLote"));
    m_print->setToolTip(QStringLiteral("Imprimir Goce de Vacaciones en Lote"));
    form->addWidget(m_print);
    v->addLayout(form);
    m_rows = new QStandardItemModel(this);
    m_list = ui::readOnlyTable(m_rows, {QStringLiteral("Departamento"), QStringLiteral("Empleado"), QStringLiteral("Desde"), QStringLiteral("Días"),
                                        QStringLiteral("Último día"), QStringLiteral("Retorno"), QStringLiteral("Estado")},
                               QStringLiteral("VacacionesDelMes"), this);
    v->addWidget(m_list, 1);
    m_message = ui::pageMessageLine(QStringLiteral("MensajeVacacionesDepto"), this);
    v->addWidget(m_message);
    resize(760, 420);

    // These connections are made after the combo has been filled, so adding the entries does not
    // trigger any reloads.
    connect(m_show, &QPushButton::clicked, this, &DepartmentVacationsDialog::showMonth);
    // The list follows the department and month as they are chosen, and
    // opens on this month's.
    connect(m_department, &QComboBox::currentIndexChanged, this, &DepartmentVacationsDialog::showMonth);
    connect(m_month, &QDateEdit::dateChanged, this, &DepartmentVacationsDialog::showMonth);
    connect(m_print, &QPushButton::clicked, this, &DepartmentVacationsDialog::printNotices);
    // This default opener can be replaced through setDocumentOpener.
    m_openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    showMonth();
}

void DepartmentVacationsDialog::showMonth()
{
    // The table and the message are cleared before the query runs. If the query fails, the table
    // stays empty and only the error text is shown.
    m_rows->setRowCount(0);
    m_message->clear();
    const QDate month = m_month->date();
    const int depto = m_department->currentData().toInt();
    QList<VacationRequest> list;
    try {
        list = vacationsInMonth(m_data->session().db(), month.year(), month.month(), depto > 0 ? std::optional<int>(depto) : std::nullopt);
    } catch (const RuleError &e) {
        m_message->setText(e.message());
        return;
    }
    m_rows->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const VacationRequest &r = list[i];
        // The seven cells follow the order of the seven table headers.
        const QString cells[] = {r.departamento, r.nombres, dmy(r.from), QString::number(r.days), dmy(r.last), dmy(r.back), r.state};
        for (int c = 0; c < 7; ++c)
            m_rows->setItem(i, c, new QStandardItem(cells[c]));
    }
    m_list->resizeColumnsToContents();
    // For example, three requests in month 4 give "3 solicitud(es) con días de vacaciones en 04/"
    // followed by the year.
    m_message->setText(list.isEmpty() ? QStringLiteral("Nadie tiene vacaciones en %1.").arg(month.toString(QStringLiteral("MM/yyyy")))
                                      : QStringLiteral("%1 solicitud(es) con días de vacaciones en %2.")
                                            .arg(list.size())
                                            .arg(month.toString(QStringLiteral("MM/yyyy"))));
}

void DepartmentVacationsDialog::printNotices()
{
    const int depto = m_department->currentData().toInt();
    if (depto <= 0) {
        m_message->setText(QStringLiteral("Seleccione el departamento cuyos formatos de goce desea imprimir."));
        return;
    }
    const QDate month = m_month->date();
    try {
        // The success text is set only after the opener returns. If a RuleError is raised, no
        // document is opened and the error replaces the message.
        m_openDocument(writeDepartmentNotices(m_data->session().db(), depto, month.year(), month.month()));
        m_message->setText(QStringLiteral("Formatos de goce de vacaciones de %1 generados.").arg(m_department->currentText()));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
}

} // namespace nomivar::personnel
