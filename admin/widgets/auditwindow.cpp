#include "admin/widgets/auditwindow.h"
#include "admin/core/audittrail.h"
#include "base/core/errors.h"
#include "ui/widgets/dialogs.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::admin {

namespace {

// The earliest date a filter box holds means "no limit" and shows blank.
const QDate kOpen(2000, 1, 1);

QDateEdit *dateBox(QWidget *parent, const QString &name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kOpen);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kOpen);
    return d;
}

} // namespace

AuditWindow::AuditWindow(ui::ChildArea *area, ui::SessionData *datos) : PlainChildWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Auditoría"));
    setObjectName(QStringLiteral("AuditWindow"));
    auto *v = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    m_table = new QLineEdit(this);
    m_table->setObjectName(QStringLiteral("Tabla"));
    m_table->setPlaceholderText(QStringLiteral("todas (pla, detpla, pers, emp ...)"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("Usuario"));
    m_user->setPlaceholderText(QStringLiteral("todos"));
    m_from = dateBox(this, QStringLiteral("Desde"));
    m_to = dateBox(this, QStringLiteral("Hasta"));
    filters->addWidget(new QLabel(QStringLiteral("Tabla"), this), 0, 0);
    filters->addWidget(m_table, 1, 0);
    filters->addWidget(new QLabel(QStringLiteral("Usuario"), this), 0, 1);
    filters->addWidget(m_user, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Desde"), this), 0, 2);
    filters->addWidget(m_from, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("Hasta"), this), 0, 3);
    filters->addWidget(m_to, 1, 3);
    m_search = new QPushButton(QStringLiteral("Consultar"), this);
    m_verify = new QPushButton(QStringLiteral("Verificar la cadena"), this);
    m_export = new QPushButton(QStringLiteral("Exportar ..."), this);
    filters->addWidget(m_search, 1, 4);
    filters->addWidget(m_verify, 1, 5);
    filters->addWidget(m_export, 1, 6);
    v->addLayout(filters);

    m_model = new QStandardItemModel(0, int(auditHeader().size()), this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Nº"), QStringLiteral("Fecha"), QStringLiteral("Cuenta"), QStringLiteral("Usuario"),
                                       QStringLiteral("Tabla"), QStringLiteral("Clave"), QStringLiteral("Operación"), QStringLiteral("Cambios")});
    m_rows = new QTableView(this);
    m_rows->setModel(m_model);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->verticalHeader()->hide();
    v->addWidget(m_rows, 1);
    m_status = new QLabel(this);
    v->addWidget(m_status);

    m_choose = [](QWidget *parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar la auditoría"), QStringLiteral("auditoria.xlsx"),
                                            QStringLiteral("Libro de Excel (*.xlsx);;Valores separados por comas (*.csv)"));
    };
    connect(m_search, &QPushButton::clicked, this, &AuditWindow::search);
    connect(m_verify, &QPushButton::clicked, this, &AuditWindow::verify);
    connect(m_export, &QPushButton::clicked, this, &AuditWindow::exportRows);
    resize(1000, 560);
}

db::AuditFilter AuditWindow::filter() const
{
    db::AuditFilter f;
    f.table = m_table->text().trimmed();
    f.user = m_user->text().trimmed();
    if (m_from->date() > kOpen)
        f.from = m_from->date();
    if (m_to->date() > kOpen)
        f.to = m_to->date();
    return f;
}

void AuditWindow::search()
{
    try {
        m_shown = listAudit(m_datos->session(), filter());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    m_model->setRowCount(int(m_shown.size()));
    for (int r = 0; r < m_shown.size(); ++r) {
        const db::AuditRow &a = m_shown[r];
        const QStringList values{QString::number(a.id), a.fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), a.cuenta, a.usuario,
                                 a.tabla, a.clave, a.operacion, a.cambios};
        for (int c = 0; c < values.size(); ++c)
            m_model->setItem(r, c, new QStandardItem(values[c]));
    }
    m_status->setText(QStringLiteral("%1 registro(s).").arg(m_shown.size()));
}

void AuditWindow::verify()
{
    db::AuditCheck check;
    try {
        check = verifyAudit(m_datos->session());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    if (check.ok()) {
        m_status->setText(QStringLiteral("La bitácora está completa y sin cambios: %1 registro(s).").arg(check.rows));
        ui::messageBox(this, m_status->text());
        return;
    }
    m_status->setText(QStringLiteral("La bitácora fue alterada: %1 problema(s).").arg(check.problems.size()));
    ui::errorBox(this, m_status->text() + QStringLiteral("\n") + check.problems.join(QLatin1Char('\n')));
}

void AuditWindow::exportRows()
{
    const QString path = m_choose(this);
    if (path.isEmpty())
        return;
    try {
        exportAudit(m_shown, path);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    m_status->setText(QStringLiteral("%1 registro(s) exportados a %2.").arg(m_shown.size()).arg(path));
}

} // namespace nomivar::admin
