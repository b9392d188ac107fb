#include "accounting/widgets/accountingwindows.h"
#include "base/core/errors.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <QWizardPage>

namespace nomivar::accounting {

namespace {

enum { CompaniesPage, AccountsPage };

} // namespace

AccountsWizard::AccountsWizard(const QSqlDatabase &payrollDb, AccountingLink &link, int codconfig, QWidget *parent)
    : QWizard(parent), m_db(payrollDb), m_link(link), m_codconfig(codconfig), m_names(std::make_shared<AccountNames>())
{
    setObjectName(QStringLiteral("AccountsWizard"));
    setWindowTitle(QStringLiteral("Asistente para cuentas velmoro"));
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::HaveFinishButtonOnEarlyPages | QWizard::HaveNextButtonOnLastPage | QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setButtonText(QWizard::BackButton, QStringLiteral("&Anterior"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Siguiente"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancelar"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finalizar"));
    resize(820, 620);

    // Page 1: companies and branches.
    auto *first = new QWizardPage(this);
    first->setTitle(QStringLiteral("Empresa y sucursal"));
    first->setSubTitle(QStringLiteral("Seleccione la empresa cuyas cuentas se ofrecerán."));
    auto *v1 = new QVBoxLayout(first);
    m_grid = new DataGrid(first);
    m_grid->setObjectName(QStringLiteral("gridEmpresas"));
    m_grid->setNombreUnicoArchivo(QStringLiteral("asistente_velmoro_empresas"));
    m_grid->setReadOnly(true);
    v1->addWidget(m_grid);
    setPage(CompaniesPage, first);

    // Page 2: the mapping row with a drop-down of accounts per column.
    m_mapping = mappingDataset(m_db, m_names);
    m_mappingSource = new ui::DataSource(m_mapping.get(), this);
    m_binder = new ui::FieldBinder(m_mappingSource, this);
    auto *second = new QWizardPage(this);
    second->setTitle(QStringLiteral("Cuentas de la configuración"));
    auto *v2 = new QVBoxLayout(second);
    auto *ids = new QHBoxLayout;
    for (const auto &[field, caption] : {qMakePair(QStringLiteral("codconfig"), QStringLiteral("Código")),
                                          qMakePair(QStringLiteral("codempresa"), QStringLiteral("Cód. Empresa")),
                                          qMakePair(QStringLiteral("codsucursal"), QStringLiteral("Cód. Sucursal"))}) {
        auto *value = new QLabel(second);
        value->setObjectName(field);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(60);
        ids->addWidget(new QLabel(caption, second));
        ids->addWidget(value);
        m_ids.insert(field, value);
    }
    ids->addStretch();
    v2->addLayout(ids);
    auto *scroll = new QScrollArea(second);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *grid = new QGridLayout(inner);
    int row = 0;
    auto addBox = [&](const QString &account, const QString &label) {
        auto *box = new QComboBox(inner);
        box->setObjectName(account);
        box->setMinimumWidth(320);
        grid->addWidget(new QLabel(label, inner), row, 0);
        grid->addWidget(box, row, 1);
        m_boxes.insert(account, box);
        // Picking a description stores its account's code.
        connect(box, &QComboBox::activated, this, [this, box, account](int index) {
            if (m_filling)
                return;
            try {
                m_mappingSource->setValue(account, box->itemData(index).toString().isEmpty() ? QVariant() : box->itemData(index));
            } catch (const RuleError &e) {
                ui::errorBox(this, e.message());
            }
        });
    };
    for (const MappingColumn &c : mappingColumns()) {
        addBox(c.account, c.label);
        auto *flag = new QCheckBox(QStringLiteral("Aplica"), inner);
        flag->setObjectName(c.flag);
        grid->addWidget(flag, row, 2);
        m_binder->bind(flag, c.flag);
        m_flags.insert(c.flag, flag);
        ++row;
    }
    for (const ExtraAccount &e : extraAccounts()) {
        addBox(e.account, e.label);
        ++row;
    }
    scroll->setWidget(inner);
    v2->addWidget(scroll, 1);
    setPage(AccountsPage, second);
    connect(m_mappingSource, &ui::DataSource::dataChanged, this, &AccountsWizard::showMappingRow);

    connect(this, &QWizard::currentIdChanged, this, &AccountsWizard::updateButtons);
    openLists();
    updateButtons();
}

AccountsWizard::~AccountsWizard()
{
    // The grid reads its model while it goes: before the lists go.
    delete m_grid;
}

void AccountsWizard::openLists()
{
    try {
        m_mappingSource->open();
        m_mapping->locate(QStringLiteral("codconfig"), m_codconfig);
        m_mappingSource->notify();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    try {
        m_companies = m_link.companiesDataset();
        m_companies->open();
        m_companyModel = std::make_unique<db::DatasetModel>(*m_companies);
        m_companyModel->setTitle(QStringLiteral("codempresa"), QStringLiteral("Cod. empresa"));
        m_companyModel->setTitle(QStringLiteral("sempresa"), QStringLiteral("Empresa"));
        m_companyModel->setTitle(QStringLiteral("nit"), QStringLiteral("NIT"));
        m_companyModel->setTitle(QStringLiteral("codsuc"), QStringLiteral("Cod. Sucursal"));
        m_companyModel->setTitle(QStringLiteral("ssucursal"), QStringLiteral("Sucursal"));
        m_grid->setModel(m_companyModel.get());
        // Company and branch names are read whole.
        m_grid->view()->resizeColumnsToContents();
        if (m_companies->rowCount() > 0)
            m_grid->view()->setCurrentIndex(m_grid->proxyModel()->index(0, 0));
    } catch (const RuleError &e) {
        // Without the accounting database the wizard still edits the flags.
        m_linkError = e.message();
        m_companies.reset();
        ui::errorMessage(QStringLiteral("ERROR: ") + QStringLiteral("\n\r") + e.message(), connectionTag(), this);
    }
}

int AccountsWizard::selectedCompany() const
{
    if (!m_companies || !m_grid->view())
        return 0;
    const QModelIndex current = m_grid->view()->currentIndex();
    if (!current.isValid())
        return 0;
    const QModelIndex source = m_grid->proxyModel()->mapToSource(m_grid->proxyModel()->index(current.row(), 0));
    return m_companies->valueAt(source.row(), QStringLiteral("codempresa")).toInt();
}

void AccountsWizard::readAccounts()
{
    m_accounts.clear();
    m_names->clear();
    if (!m_companies)
        return;
    try {
        m_accounts = m_link.accounts(selectedCompany());
    } catch (const RuleError &e) {
        ui::errorMessage(QStringLiteral("ERROR: ") + QStringLiteral("\n\r") + e.message(), connectionTag(), this);
    }
    for (const Account &a : std::as_const(m_accounts))
        m_names->insert(a.codcuenta, a.descripcion);
}

void AccountsWizard::initializePage(int id)
{
    QWizard::initializePage(id);
    if (id != AccountsPage)
        return;
    readAccounts();
    // The companions follow the new accounts list: keep a pending change,
    // then read the row again and come back to it.
    try {
        if (m_mappingSource->isEditing())
            m_mappingSource->post();
        m_mapping->refresh();
        m_mapping->locate(QStringLiteral("codconfig"), m_codconfig);
        m_mappingSource->notify();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void AccountsWizard::showMappingRow()
{
    m_filling = true;
    const bool hasRow = m_mapping->isOpen() && m_mapping->currentRow() >= 0;
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
        it.value()->setText(hasRow ? m_mapping->value(it.key()).toString() : QString());
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        QComboBox *box = it.value();
        const QString code = hasRow ? m_mapping->value(it.key()).toString() : QString();
        box->clear();
        box->addItem(QString(), QString());
        for (const Account &a : std::as_const(m_accounts))
            box->addItem(a.descripcion, a.codcuenta);
        // A code that is not an account of this company shows empty and
        // stays stored as it is.
        const int index = code.isEmpty() ? 0 : box->findData(code);
        box->setCurrentIndex(index < 0 ? 0 : index);
        box->setToolTip(code);
        box->setEnabled(hasRow);
    }
    m_filling = false;
}

void AccountsWizard::updateButtons()
{
    const bool last = currentId() == AccountsPage;
    const bool firstPage = currentId() == CompaniesPage;
    if (QAbstractButton *b = button(QWizard::BackButton))
        b->setEnabled(!firstPage);
    if (QAbstractButton *b = button(QWizard::NextButton))
        b->setEnabled(!last);
    if (QAbstractButton *b = button(QWizard::FinishButton))
        b->setEnabled(last);
}

void AccountsWizard::done(int result)
{
    // Closing by any means keeps what was picked.
    try {
        if (m_mappingSource->isEditing())
            m_mappingSource->post();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    QWizard::done(result);
}

} // namespace nomivar::accounting
