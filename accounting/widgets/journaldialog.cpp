#include "accounting/widgets/accountingwindows.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nomivar::accounting {

JournalDialog::JournalDialog(db::Session &session, int idpla, QWidget *parent)
    : QDialog(parent), m_session(session), m_idpla(idpla)
{
    setObjectName(QStringLiteral("JournalDialog"));
    setWindowTitle(QStringLiteral("Partida de planilla"));
    resize(760, 520);
    m_choose = [](QWidget *p) {
        QString filter;
        QString path = QFileDialog::getSaveFileName(p, QStringLiteral("Exportar partida de planilla"), QString(),
                                                    QStringLiteral("CSV (*.csv);;Excel (*.xlsx)"), &filter);
        // A name typed without extension takes the one of the chosen type.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.contains(QStringLiteral("xlsx")) ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
        return path;
    };
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Configuración de partidas"), this));
    m_mappings = new QComboBox(this);
    m_mappings->setObjectName(QStringLiteral("mappings"));
    top->addWidget(m_mappings, 1);
    v->addLayout(top);
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("entry"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Cuenta"), QStringLiteral("Descripción"), QStringLiteral("Debe"), QStringLiteral("Haber")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(m_table, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_message);
    auto *buttons = new QDialogButtonBox(this);
    m_print = buttons->addButton(QStringLiteral("Imprimir ..."), QDialogButtonBox::ActionRole);
    m_print->setObjectName(QStringLiteral("btnImprimir"));
    m_export = buttons->addButton(QStringLiteral("Exportar ..."), QDialogButtonBox::ActionRole);
    m_export->setObjectName(QStringLiteral("btnExportar"));
    QPushButton *close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &JournalDialog::printEntry);
    connect(m_export, &QPushButton::clicked, this, [this] {
        const QString path = m_choose(this);
        if (!path.isEmpty())
            exportTo(path);
    });

    try {
        for (const MappingRow &r : readMappings(m_session.db()))
            m_mappings->addItem(QStringLiteral("%1 - %2").arg(r.codconfig).arg(r.nombre), r.codconfig);
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
    connect(m_mappings, &QComboBox::currentIndexChanged, this, &JournalDialog::showEntry);
    showEntry();
}

void JournalDialog::showEntry()
{
    m_entry.reset();
    m_table->setRowCount(0);
    m_export->setEnabled(false);
    m_print->setEnabled(false);
    if (m_mappings->currentIndex() < 0) {
        if (m_message->text().isEmpty())
            m_message->setText(QStringLiteral("No hay configuraciones de partidas: créelas en \"Configurar Enlace Velmoro\"."));
        return;
    }
    try {
        m_entry = journalEntry(m_session.db(), m_idpla, m_mappings->currentData().toInt());
    } catch (const RuleError &e) {
        // Why it cannot balance, in red; the window stays for another mapping.
        m_message->setStyleSheet(QStringLiteral("color: maroon;"));
        m_message->setText(e.message());
        return;
    }
    m_message->setStyleSheet(QString());
    m_message->setText(QStringLiteral("Partida de la planilla %1 del %2.").arg(m_entry->reference(), m_entry->date.toString(QStringLiteral("dd/MM/yyyy"))));
    auto cell = [this](int row, int col, const QString &text, bool number, bool bold = false) {
        auto *item = new QTableWidgetItem(text);
        if (number)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        m_table->setItem(row, col, item);
    };
    auto amount = [](qint64 c) { return c == 0 ? QString() : formatCents(c); };
    m_table->setRowCount(int(m_entry->lines.size()) + 1);
    int row = 0;
    for (const JournalLine &l : std::as_const(m_entry->lines)) {
        cell(row, 0, l.account, false);
        cell(row, 1, l.description, false);
        cell(row, 2, amount(l.debit), true);
        cell(row, 3, amount(l.credit), true);
        ++row;
    }
    cell(row, 0, QString(), false);
    cell(row, 1, QStringLiteral("TOTALES"), false, true);
    cell(row, 2, formatCents(m_entry->totalDebit), true, true);
    cell(row, 3, formatCents(m_entry->totalCredit), true, true);
    m_table->resizeColumnToContents(0);
    m_export->setEnabled(true);
    m_print->setEnabled(true);
}

void JournalDialog::printEntry()
{
    if (!m_entry)
        return;
    reports::ReportArgs args;
    args.payroll = m_entry->idpla;
    args.mapping = m_entry->codconfig;
    m_preview = reports::previewReport(this, QStringLiteral("partida_planilla"), args, m_session);
}

bool JournalDialog::exportTo(const QString &path)
{
    if (!m_entry)
        return false;
    try {
        exportJournal(*m_entry, path);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return false;
    }
    return true;
}

} // namespace nomivar::accounting
