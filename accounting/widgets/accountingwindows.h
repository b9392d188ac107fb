#pragma once
#include "accounting/core/accountinglink.h"
#include "accounting/core/journal.h"
#include "accounting/core/mapping.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/datasource.h"
#include "ui/widgets/templates.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWizard>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolBar;

namespace nomivar {
class DataGrid;
}

namespace nomivar::db {
class Session;
}

namespace nomivar::accounting {

// What the accounting windows share for the whole run: the accounting
// connection and the deployment's service account.
struct LinkContext
{
    AccountingLink link;
    db::DbAccount service;
};

// "Velmoro Conexión": the connection settings row (save, cancel, refresh and
// "Probar Conexión") and, under "CONFIGURACIÓN DE PARTIDAS ", the account
// mapping editor with its record bar and "..." for the wizard.
class LinkWindow : public ui::ChildWindow
{
    Q_OBJECT
public:
    LinkWindow(ui::ChildArea *area, db::Session &session, LinkContext &context);
    ~LinkWindow() override;

    // Settings row editor.
    QLineEdit *hostEdit() const { return m_host; }
    QLineEdit *databaseEdit() const { return m_database; }
    QLineEdit *portEdit() const { return m_port; }
    QCheckBox *connectBox() const { return m_conectar; }
    QPushButton *testButton() const { return m_test; }
    QAction *settingsAction(const QString &name) const { return m_settingsActions.value(name); }
    bool settingsModified() const { return m_modified; }
    void saveSettings();
    void cancelSettings();
    void testConnection();

    // Mapping editor.
    ui::DataSource *mappingSource() const { return m_mappingSource; }
    db::Dataset *mapping() const { return m_mapping.get(); }
    QAction *mappingAction(const QString &name) const { return m_mappingActions.value(name); }
    QLineEdit *accountEdit(const QString &column) const { return m_accountEdits.value(column); }
    QCheckBox *flagBox(const QString &column) const { return m_flagBoxes.value(column); }
    QPushButton *wizardButton() const { return m_wizardButton; }
    // "...": saves a pending change, then the wizard on the current row.
    void openWizard();

    // How the wizard is shown; replaced by tests that drive it.
    using WizardRunner = std::function<void(QDialog *)>;
    void setWizardRunner(WizardRunner run) { m_runWizard = std::move(run); }

private:
    QWidget *buildSettings();
    QWidget *buildMapping();
    void loadSettings();
    void settingsEdited();
    void updateSettingsBar();
    void updateMappingBar();
    void mappingCommand(const QString &name);
    LinkSettings shownSettings() const;

    db::Session &m_session;
    LinkContext &m_context;
    LinkSettings m_settings;
    bool m_modified = false;
    bool m_loading = false;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_conectar = nullptr;
    QPushButton *m_test = nullptr;
    QHash<QString, QAction *> m_settingsActions;

    std::unique_ptr<db::Dataset> m_mapping;
    ui::DataSource *m_mappingSource = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    QHash<QString, QAction *> m_mappingActions;
    QHash<QString, QLineEdit *> m_accountEdits;
    QHash<QString, QCheckBox *> m_flagBoxes;
    QPushButton *m_wizardButton = nullptr;
    WizardRunner m_runWizard;
};

// "Asistente para cuentas velmoro": page 1 lists the accounting companies
// and branches, page 2 the mapping row `codconfig` with a drop-down of the
// selected company's accounts per account column and its flag. Closing by
// any means saves a pending change of the row.
class AccountsWizard : public QWizard
{
    Q_OBJECT
public:
    AccountsWizard(const QSqlDatabase &payrollDb, AccountingLink &link, int codconfig, QWidget *parent = nullptr);
    ~AccountsWizard() override;

    DataGrid *companyGrid() const { return m_grid; }
    db::Dataset *companies() const { return m_companies.get(); }
    db::Dataset *mapping() const { return m_mapping.get(); }
    QComboBox *accountBox(const QString &column) const { return m_boxes.value(column); }
    QCheckBox *flagBox(const QString &column) const { return m_flags.value(column); }
    QLabel *idLabel(const QString &field) const { return m_ids.value(field); }
    // The company whose accounts page 2 offers: the current row of page 1.
    int selectedCompany() const;
    // The error met opening the accounting lists; empty when they opened.
    QString linkError() const { return m_linkError; }

    void done(int result) override;

protected:
    void initializePage(int id) override;

private:
    void openLists();
    void readAccounts();
    void showMappingRow();
    void updateButtons();

    QSqlDatabase m_db;
    AccountingLink &m_link;
    int m_codconfig;
    std::unique_ptr<db::Dataset> m_companies;
    std::unique_ptr<db::DatasetModel> m_companyModel;
    std::unique_ptr<db::Dataset> m_mapping;
    ui::DataSource *m_mappingSource = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    std::shared_ptr<AccountNames> m_names;
    QList<Account> m_accounts;
    DataGrid *m_grid = nullptr;
    QHash<QString, QComboBox *> m_boxes;
    QHash<QString, QCheckBox *> m_flags;
    QHash<QString, QLabel *> m_ids;
    QString m_linkError;
    bool m_filling = false;
};

// The journal entry of one payroll under a chosen mapping, as a plain
// table with its totals, printed through the report engine or exported as
// CSV or XLSX.
class JournalDialog : public QDialog
{
    Q_OBJECT
public:
    JournalDialog(db::Session &session, int idpla, QWidget *parent = nullptr);

    QComboBox *mappingBox() const { return m_mappings; }
    QTableWidget *table() const { return m_table; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *printButton() const { return m_print; }
    // Builds the entry of the chosen mapping; a refusal is shown in the
    // window, which stays usable.
    void showEntry();
    // Writes the shown entry to `path` (.csv or .xlsx); false with the
    // error shown when it cannot.
    bool exportTo(const QString &path);
    // Opens the print preview of the shown entry ("partida_planilla").
    void printEntry();
    // The preview the last print opened, while it is open.
    QWidget *lastPreview() const { return m_preview; }

    using FileChooser = std::function<QString(QWidget *)>;
    void setFileChooser(FileChooser choose) { m_choose = std::move(choose); }

private:
    db::Session &m_session;
    int m_idpla;
    std::optional<JournalEntry> m_entry;
    QComboBox *m_mappings = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_print = nullptr;
    QPointer<QWidget> m_preview;
    FileChooser m_choose;
};

// Registers what "Configurar Enlace Velmoro" opens.
void registerAccountingWindows(ui::WindowOpeners &window, LinkContext &context);

// The start-up connect at the end of a login: a failure is shown with
// "ERROR DE CONECTIVIDAD CON VELMORO: " and the tag "INFO 63", once.
void connectAtLogin(QWidget *parent, const QSqlDatabase &payrollDb, LinkContext &context);

} // namespace nomivar::accounting
