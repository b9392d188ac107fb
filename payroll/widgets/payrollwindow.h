#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "payroll/core/corrections.h"
#include "ui/widgets/datasource.h"
#include "ui/widgets/templates.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QToolButton;

namespace nomivar {
class DataGrid;
}

namespace nomivar::ui {
class WindowOpeners;
}

namespace nomivar::payroll {

class LineListModel;
class ProgressDialog;

// "Planillas": one payroll at a time, its configuration, approvals,
// quota corrections and receipts. The record toolbar acts on the header;
// every operation is a payroll service call followed by a reload.
class PayrollWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    enum Page { Configuracion, Autorizacion, Correccion, Recibos };

    PayrollWindow(ui::ChildArea *area, db::Session &session);
    ~PayrollWindow() override;

    int idpla() const { return m_idpla; }
    void openPayroll(int idpla);
    db::Dataset *header() const { return m_pla.get(); }
    db::Dataset *lines() const { return m_dpla.get(); }
    ui::DataSource *headerSource() const { return m_dsPla; }
    ui::DataSource *lineSource() const { return m_dsLines; }

    // The four page buttons and the page shown.
    QAbstractButton *pageButton(Page page) const;
    Page currentPage() const;
    // Switches pages as the page buttons do: a pending header change is
    // saved first, and a refused save keeps the page.
    bool showPage(Page page);

    // Header boxes by field name (line edits, check boxes, the category).
    QWidget *headerField(const QString &field) const { return m_headerFields.value(field); }
    QCheckBox *historicBox() const { return m_operado; }
    // Correction figures by field name (slab, sdlab, porlab1, diflab, ...).
    QLineEdit *correctionField(const QString &field) const { return m_corrections.value(field); }
    QWidget *correctionPanel() const { return m_correctionPanel; }

    QToolBar *receiptsToolBar() const { return m_receiptsBar; }
    // Receipts toolbar actions by hint (the first line of a two-line hint).
    QAction *receiptAction(const QString &hint) const;
    QAction *historicAction() const { return m_historic; }
    // Adds a button at the end of the receipts toolbar, for what another
    // part of the program offers on the open payroll (the journal entry).
    QAction *addReceiptsTool(const QString &hint, std::function<void()> run);
    QMenu *printMenu() const { return m_printMenu; }
    QToolButton *printButton() const { return m_printButton; }
    QTableView *lineGrid() const { return m_grid; }
    DataGrid *lineDataGrid() const { return m_dbgrid; }
    // Makes line `row` of the line dataset current, in the dataset and the grid.
    void setCurrentLine(int row);
    LineListModel *lineModel() const { return m_lineModel; }
    QGroupBox *inclusionPanel() const { return m_inclusionPanel; }
    // Findings of the minimum-wage review after generating or recalculating
    // a "SALARIOS" payroll; hidden while there are none.
    QGroupBox *minimumWagePanel() const { return m_minimumWagePanel; }
    QListWidget *minimumWageList() const { return m_minimumWageList; }
    QStandardItemModel *inclusionModel() const { return m_inclusion; }
    QSplitter *splitter() const { return m_splitter; }
    ProgressDialog *progress() const { return m_gau; }

    // Stamp buttons: "Gerencia", "Contabilidad", "Auditoría".
    QAbstractButton *stampButton(const QString &caption) const { return m_stampButtons.value(caption); }
    // "Ajustar" of one contribution, "Eliminar Ajustes", "Aplicar a todos los recibos".
    QAbstractButton *adjustButton(Contribution c) const { return m_adjustButtons.value(int(c)); }
    QAbstractButton *clearAdjustmentsButton() const { return m_clearAdjust; }
    QAbstractButton *transferButton() const { return m_transferButton; }

    // Asks where the bank list goes; empty = not written. The save dialog
    // unless replaced.
    using FileChooser = std::function<QString(QWidget *parent)>;
    void setSaveFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void newRecord() override;
    void deleteRecord() override;
    void refreshRecords() override;
    void search() override;

    // The operations behind the buttons, for the keys and the menus.
    void toggleHistoric();
    void stamp(int approval);
    // The checks before a generator and the departments it should cover;
    // nothing when a check refuses or the operator cancels.
    std::optional<QList<int>> departmentsToGenerate();
    void generate(bool halfMonth);
    void generateBono14();
    void generateAguinaldo();
    // A warning that does not stop the clerk (a box named `name` that takes
    // neither the keyboard nor the window).
    void showNotice(const QString &name, const QString &text);
    // The notice of a second SALARIOS payroll in the current payroll's month.
    void noteSameMonth();
    void addReceipt();
    void modifyReceipt();
    void deleteSelected();
    void deleteCurrentByKey();
    void changeDays();
    void deleteAll();
    void copyToClipboard();
    void recalculateAll();
    // Lists the minimum-wage review of the payroll under the receipts; once
    // listed, it is made again whenever a line is saved or deleted.
    void showMinimumWageReview();
    void followMinimumWageReview();
    // "Calcular ISR de la planilla": asks the period and whether typed
    // amounts are replaced, runs the withholding, shows the projections.
    void withholdIsr();
    void exportBankList();
    void showAguinaldoDetail();
    void recalculateBono14(bool currentOnly);
    void applyTransfer();
    void adjust(Contribution contribution);
    void clearAdjustments();
    // "Enviar recibos por correo" (the selected receipts or all) and the
    // state of the payroll's messages with "Reintentar".
    void mailReceipts();
    void showMailQueue();
    // Entry `report` of "Impresiones" (0 = first sheet ... 8 = Bono 14
    // sheet): the preview it opened, or nullptr after a refusal.
    QWidget *print(int report);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildConfiguration(QWidget *page);
    void buildAuthorisation(QWidget *page);
    void buildCorrection(QWidget *page);
    void buildReceipts(QWidget *page);
    void buildPrintMenu();
    void reloadHeader();
    void reloadLines(int keepDetplaid = -1);
    void reloadTotals();
    void reloadInclusion();
    void headerChanged();
    void currentLineChanged();
    void storeInclusion(int row);
    int currentDetplaid() const;
    int sourceRow(const QModelIndex &viewIndex) const;
    QList<int> selectedDetplaids() const;
    bool requirePayroll();
    // Runs a service call; a refusal is shown in the error box.
    template <class F>
    bool run(F &&f);

    db::Session &m_session;
    int m_idpla = 0;
    std::unique_ptr<db::Dataset> m_pla;
    std::unique_ptr<db::Dataset> m_dpla;
    ui::DataSource *m_dsPla = nullptr;
    ui::DataSource *m_dsLines = nullptr;
    ui::FieldBinder *m_binder = nullptr;

    QButtonGroup *m_pageGroup = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<QString, QWidget *> m_headerFields;
    QCheckBox *m_operado = nullptr;
    QComboBox *m_category = nullptr;
    QAbstractButton *m_transferButton = nullptr;
    QHash<QString, QAbstractButton *> m_stampButtons;
    QWidget *m_correctionPanel = nullptr;
    QHash<QString, QLineEdit *> m_corrections;
    QHash<int, QAbstractButton *> m_adjustButtons;
    QAbstractButton *m_clearAdjust = nullptr;

    QToolBar *m_receiptsBar = nullptr;
    QHash<QString, QAction *> m_receiptActions;
    QAction *m_historic = nullptr;
    QToolButton *m_printButton = nullptr;
    QMenu *m_printMenu = nullptr;
    DataGrid *m_dbgrid = nullptr;
    QTableView *m_grid = nullptr;
    LineListModel *m_lineModel = nullptr;
    QSplitter *m_splitter = nullptr;
    QGroupBox *m_minimumWagePanel = nullptr;
    QListWidget *m_minimumWageList = nullptr;
    bool m_reviewFollowsLines = false;
    bool m_linesEditing = false;
    QGroupBox *m_inclusionPanel = nullptr;
    QStandardItemModel *m_inclusion = nullptr;
    ProgressDialog *m_gau = nullptr;
    bool m_loadingInclusion = false;
    int m_inclusionFor = -1; // the employee the inclusion list shows
    FileChooser m_chooseFile;
    QString m_sameMonthNoted; // payroll and month already noted
};

// Registers the payroll window as what "Planillas" opens; each extension
// runs once on every payroll window opened.
using PayrollWindowExtension = std::function<void(PayrollWindow *)>;
void installPayrollWindows(ui::WindowOpeners &window, QList<PayrollWindowExtension> extensions = {});

} // namespace nomivar::payroll
