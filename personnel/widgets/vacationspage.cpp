#include "personnel/widgets/vacationspage.h"
#include "base/core/errors.h"
#include "personnel/core/vacationnotice.h"
#include "ui/widgets/recordtables.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

void put(QStandardItemModel *t, int row, int col, const QVariant &v)
{
    auto *item = new QStandardItem(v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd/MM/yyyy")) : v.toString());
    if (v.typeId() == QMetaType::Int)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, col, item);
}

} // namespace

VacationsPage::VacationsPage(ui::SessionData *data, QWidget *parent) : ui::RecordPage(parent), m_data(data)
{
    auto *v = new QVBoxLayout(this);
    m_pending = new QLabel(this);
    m_pending->setObjectName(QStringLiteral("VacacionesPendientes"));
    v->addWidget(m_pending);
    m_ledgerRows = new QStandardItemModel(this);
    m_requestRows = new QStandardItemModel(this);
    m_ledger = ui::readOnlyTable(m_ledgerRows, {QStringLiteral("Año"), QStringLiteral("Desde"), QStringLiteral("Hasta"), QStringLiteral("Días trabajados"),
                      QStringLiteral("Ganados"), QStringLiteral("Tomados"), QStringLiteral("Pendientes")},
                     QStringLiteral("LibroVacaciones"), this);
    v->addWidget(m_ledger, 1);
    m_requests = ui::readOnlyTable(m_requestRows, {QStringLiteral("Solicitud"), QStringLiteral("Desde"), QStringLiteral("Días"), QStringLiteral("Último día"),
                        QStringLiteral("Retorno"), QStringLiteral("Estado")},
                       QStringLiteral("SolicitudesVacaciones"), this);
    v->addWidget(m_requests, 1);

    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Primer día:"), this));
    m_from = new QDateEdit(QDate::currentDate(), this);
    m_from->setObjectName(QStringLiteral("VacacionesDesde"));
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form->addWidget(m_from);
    form->addWidget(new QLabel(QStringLiteral("Días hábiles:"), this));
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("VacacionesDias"));
    m_days->setRange(1, 365);
    m_days->setValue(15);
    form->addWidget(m_days);
    m_request = new QPushButton(QStringLiteral("Solicitar"), this);
    m_request->setObjectName(QStringLiteral("SolicitarVacaciones"));
    form->addWidget(m_request);
    m_approve = new QPushButton(QStringLiteral("Aprobar"), this);
    m_approve->setObjectName(QStringLiteral("AprobarVacaciones"));
    form->addWidget(m_approve);
    m_print = new QPushButton(QStringLiteral("Imprimir goce"), this);
    m_print->setObjectName(QStringLiteral("ImprimirGoce"));
    m_print->setToolTip(QStringLiteral("Imprimir formato de goce de vacaciones de la solicitud"));
    form->addWidget(m_print);
    form->addStretch(1);
    v->addLayout(form);
    m_message = ui::pageMessageLine(QStringLiteral("MensajeVacaciones"), this);
    v->addWidget(m_message);

    connect(m_request, &QPushButton::clicked, this, &VacationsPage::requestVacation);
    connect(m_approve, &QPushButton::clicked, this, &VacationsPage::approveSelected);
    connect(m_print, &QPushButton::clicked, this, &VacationsPage::printSelected);
    m_openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    showRecord(0);
}

void VacationsPage::showRecord(int codemp)
{
    m_codemp = codemp;
    m_message->clear();
    refresh();
}

void VacationsPage::refresh()
{
    m_ledgerRows->setRowCount(0);
    m_requestRows->setRowCount(0);
    m_pending->clear();
    const bool loaded = m_codemp > 0;
    m_request->setEnabled(loaded);
    m_approve->setEnabled(loaded);
    m_print->setEnabled(loaded);
    if (!loaded)
        return;
    EmployeeLedger l;
    try {
        l = employeeLedger(m_data->session().db(), m_codemp);
    } catch (const RuleError &e) {
        m_message->setText(e.message());
        return;
    }
    m_pending->setText(QStringLiteral("Días de vacaciones pendientes al %1: %2").arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))).arg(l.pending()));
    m_ledgerRows->setRowCount(int(l.years.size()));
    for (int i = 0; i < l.years.size(); ++i) {
        const ServiceYear &y = l.years[i];
        const QVariant cells[] = {y.number, y.from, y.to, y.daysWorked, y.earned, y.taken, y.pending};
        for (int c = 0; c < 7; ++c)
            put(m_ledgerRows, i, c, cells[c]);
    }
    m_requestRows->setRowCount(int(l.requests.size()));
    for (int i = 0; i < l.requests.size(); ++i) {
        const VacationRequest &r = l.requests[i];
        const QVariant cells[] = {r.id, r.from, r.days, r.last, r.back, r.state};
        for (int c = 0; c < 6; ++c)
            put(m_requestRows, i, c, cells[c]);
    }
}

void VacationsPage::requestVacation()
{
    try {
        const int id = personnel::requestVacation(m_data->session(), m_codemp, m_from->date(), m_days->value());
        refresh();
        const auto r = findVacationRequest(m_data->session().db(), id);
        m_message->setText(QStringLiteral("Solicitud %1 registrada: del %2 al %3, regresa el %4.")
                               .arg(id)
                               .arg(r->from.toString(QStringLiteral("dd/MM/yyyy")), r->last.toString(QStringLiteral("dd/MM/yyyy")),
                                    r->back.toString(QStringLiteral("dd/MM/yyyy"))));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
}

int VacationsPage::selectedRequest()
{
    const int row = m_requests->currentIndex().row();
    return row < 0 ? 0 : m_requestRows->index(row, 0).data().toInt();
}

QString VacationsPage::printNotice(int id)
{
    try {
        m_openDocument(writeRequestNotice(m_data->session().db(), id));
        return QStringLiteral("Formato de goce de vacaciones de la solicitud %1 generado.").arg(id);
    } catch (const RuleError &e) {
        return e.message();
    }
}

void VacationsPage::approveSelected()
{
    const int id = selectedRequest();
    if (id == 0) {
        m_message->setText(QStringLiteral("Seleccione la solicitud que desea aprobar."));
        return;
    }
    try {
        const VacationRequest r = approveVacation(m_data->session(), id);
        refresh();
        m_message->setText(QStringLiteral("Solicitud %1 aprobada. %2").arg(r.id).arg(printNotice(r.id)));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
}

void VacationsPage::printSelected()
{
    const int id = selectedRequest();
    if (id == 0) {
        m_message->setText(QStringLiteral("Seleccione la solicitud cuyo formato de goce desea imprimir."));
        return;
    }
    m_message->setText(printNotice(id));
}

} // namespace nomivar::personnel
