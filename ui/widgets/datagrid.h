#pragma once

#include "ui/core/gridexport.h"
#include "ui/core/gridfilter.h"
#include "ui/core/gridproxymodel.h"
#include "ui/core/gridsettings.h"
#include "ui/core/gridtext.h"

#include <QHash>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QToolButton;

namespace nomivar {

class GridDelegate;
class GridFooter;
class GridHeader;
class GridView;

// The grid of every list window: a table over any item model with a filter
// box under each title, type-to-search, a totals footer, a record counter,
// an options menu (copy, CSV and HTML export, column, totals, colour, order
// and default-column dialogs, search mode, restore, filter bar) and per-user
// layout files. Columns are named and typed as gridroles.h describes.
//
// The window sets the properties and the model; the layout files are read
// when the grid is first shown and written when it is destroyed.
class DataGrid : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool ShowFilter READ showFilter WRITE setShowFilter)
    Q_PROPERTY(bool ShowFooter READ showFooter WRITE setShowFooter)
    Q_PROPERTY(QString SumFields READ sumFields WRITE setSumFields)
    Q_PROPERTY(bool ShowTotalIdem READ showTotalIdem WRITE setShowTotalIdem)
    Q_PROPERTY(bool UseFLocate READ useFLocate WRITE setUseFLocate)
    Q_PROPERTY(bool GuardaColumnasAutomatico READ guardaColumnasAutomatico WRITE setGuardaColumnasAutomatico)
    Q_PROPERTY(QString NombreUnicoArchivo READ nombreUnicoArchivo WRITE setNombreUnicoArchivo)
    Q_PROPERTY(QString ColumnaPredeterminada READ columnaPredeterminada WRITE setColumnaPredeterminada)
    Q_PROPERTY(Formato Formato READ formato WRITE setFormato)
    Q_PROPERTY(QString DrawFields READ drawFields WRITE setDrawFields)
    Q_PROPERTY(QString Titulo READ titulo WRITE setTitulo)
    Q_PROPERTY(int FontSizeTotales READ fontSizeTotales WRITE setFontSizeTotales)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)

public:
    enum Formato { ftNONE, ftAZUL, ftGRIS, ftNEGRO, ftNARANJA, ftROJOSUAVE };
    Q_ENUM(Formato)

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The grid does not own the model.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    // Rows as shown (filtered and sorted); columns are the model's.
    GridProxyModel *proxyModel() const { return m_proxy; }
    QTableView *view() const;

    // Colours of the current scheme, set by setFormato(); a window may
    // change them afterwards and call update(). Invalid under ftNONE: the
    // view's palette paints then.
    QColor FondoFila;           // current row
    QColor AlternateRowColor;   // rows with an even record number
    QColor AlternateFontColor;
    QColor NoAlternateRowColor; // other rows
    QColor NoAlternateFontColor;
    QColor SelectedRowColor;    // the selected cell
    QColor SelectedFontColor;   // text of the current row

    // Background and text of a cell as the grid paints it: the current cell
    // and row, rows chosen in a multiple selection (`selected`), then the
    // alternating rows; ftNONE takes them from the view's palette.
    QPair<QColor, QColor> rowColours(const QModelIndex &index, bool selected) const;

    bool showFilter() const { return m_showFilter; }
    void setShowFilter(bool show);
    bool showFooter() const { return m_showFooter; }
    void setShowFooter(bool show);
    QString sumFields() const { return m_sumFields; }
    void setSumFields(const QString &fields);
    bool showTotalIdem() const { return m_showTotalIdem; }
    void setShowTotalIdem(bool show);
    bool useFLocate() const { return m_useFLocate; }
    void setUseFLocate(bool locate);
    bool guardaColumnasAutomatico() const { return m_guardaColumnas; }
    void setGuardaColumnasAutomatico(bool save) { m_guardaColumnas = save; }
    QString nombreUnicoArchivo() const { return m_nombreUnico; }
    void setNombreUnicoArchivo(const QString &name);
    QString columnaPredeterminada() const { return m_columnaPredeterminada; }
    void setColumnaPredeterminada(const QString &field);
    Formato formato() const { return m_formato; }
    void setFormato(Formato scheme);
    QString drawFields() const { return m_drawFields; }
    void setDrawFields(const QString &pairs);
    QString titulo() const { return m_titulo; }
    void setTitulo(const QString &title);
    int fontSizeTotales() const { return m_fontSizeTotales; }
    void setFontSizeTotales(int points);
    // Read-only grids open no editors and offer type-to-search.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // Whole-row selection; such grids have no type-to-search.
    bool rowSelect() const;
    void setRowSelect(bool rowSelect);

    // Filter bar. Columns are the model's column numbers.
    QLineEdit *filterBox(int column) const;
    void setFilterBoxText(int column, const QString &text); // and rebuilds
    void clearFilters();
    void rebuildFilter();
    const GridFilter &filter() const { return m_proxy->gridFilter(); }
    // What the print procedures receive to print the rows shown here; see
    // gridFilterAccepts().
    QString filterText() const { return filter().text(); }
    // Every column's caption by its field name.
    QHash<QString, QString> captionsByField() const;
    bool isFilterActive() const { return !filter().isEmpty(); }

    // Footer totals.
    void recomputeTotals();
    // Total of a field listed in SumFields as last computed, 0 otherwise.
    double total(const QString &field) const;
    // The footer's text under a column (empty when it has no total).
    QString footerText(int column) const;

    GridRecordState recordState() const;
    QString recordCounterText() const;

    // Title click: ascending, or descending when already ascending by it.
    void sortByTitle(int column);

    // Visible columns in display order and every shown row, as the exports
    // write them.
    GridTable visibleTable() const;
    // Untouched by a dialog or message box; false with the error in
    // `error` when the file could not be written.
    bool exportCsv(const QString &path, QString *error = nullptr) const;
    bool exportHtml(const QString &path, const QString &heading, QString *error = nullptr) const;
    void copyToClipboard();

    // Layout of the columns as the settings file keeps it.
    GridColumnLayout columnLayout() const;
    void applyColumnLayout(const GridColumnLayout &layout);
    GridSettingsFiles settingsFiles() const;
    // Layout, colour and search-mode files (only with
    // GuardaColumnasAutomatico), then the default column.
    void loadSettings();
    void saveSettings();

    QMenu *optionsMenu() const { return m_menu; }

    // The options menu's commands.
    void pExportarCSV();
    void pExportarHTML();
    void pPersonalizarGrid();
    void pDefinirTotalesGrid();
    void pEstablecerBusquedaGrid(bool locate);
    void pDefinirColores();
    void pDefinirOrdenAscendente();
    void pDefinirColumnaPredeterminada();
    // Deletes the layout, colour and search-mode files.
    void pEliminarArchivoConfig();
    // "Restaurar columnas": the files deleted, the model's columns in their
    // own order and widths, all visible, no colour scheme.
    void restaurarColumnas();
    void GotoFirstCell();
    void GotoNextCell();

signals:
    void filterChanged();
    void totalsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridView;
    friend class GridDelegate;

    void buildMenu();
    void onColumnsChanged();
    void rebuildBoxes();
    void placeOverlays();
    void updateCounter();
    void updateClearButton();
    void scheduleTotals();
    void selectDefaultColumn();
    void ensureCurrent();
    QVariant recordKey(int row) const;
    void rememberCurrent();
    void restoreCurrent();
    void snapshotLayout();
    void message(const QString &text);
    bool refuseExport();
    // Keys the view hands over; true when used.
    bool viewKey(QKeyEvent *event);
    void typeToSearch(QKeyEvent *event);
    void focusFilterBox(int column);
    int currentColumn() const;
    QList<int> visibleColumns() const;
    QList<int> sumColumns() const;
    QString columnTitle(int column) const;

    QPointer<QAbstractItemModel> m_model;
    GridProxyModel *m_proxy = nullptr;
    GridView *m_view = nullptr;
    GridHeader *m_header = nullptr;
    GridDelegate *m_delegate = nullptr;
    GridFooter *m_footer = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QToolButton *m_clearButton = nullptr;
    QMenu *m_menu = nullptr;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_totalsTimer = nullptr;

    bool m_showFilter = false;
    bool m_showFooter = false;
    QString m_sumFields;
    bool m_showTotalIdem = false;
    bool m_useFLocate = false;
    bool m_guardaColumnas = false;
    QString m_nombreUnico;
    QString m_columnaPredeterminada;
    Formato m_formato = ftNONE;
    QString m_drawFields;
    QList<GridDrawRule> m_drawRules;
    QString m_titulo;
    int m_fontSizeTotales = 10;
    bool m_readOnly = false;

    QStringList m_boxFields;        // field of each box, to keep boxes across resets
    QHash<QString, double> m_totals; // by field name in lower case
    QString m_search;
    int m_searchColumn = -1;
    std::optional<QVariant> m_keptKey;
    int m_keptColumn = -1;
    QHash<QString, int> m_hiddenWidths; // widths hidden columns come back with
    bool m_created = false;
    bool m_destroying = false;
    std::optional<GridColumnLayout> m_pendingLayout;
    GridColumnLayout m_designLayout;
    GridColumnLayout m_lastLayout;
};

} // namespace nomivar
