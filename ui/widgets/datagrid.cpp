#include "ui/widgets/datagrid.h"
#include "base/core/fileerrors.h"

#include "ui/core/gridroles.h"
#include "ui/widgets/datagrid_p.h"
#include "ui/widgets/datagriddialogs.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QDynamicPropertyChangeEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nomivar {

namespace {

// Type-to-search in locate mode forgets what was typed after this pause.
constexpr int locateResetMs = 1000;

struct Scheme
{
    QColor current, even, evenText, odd, oddText, selected, currentText;
};

Scheme schemeColours(DataGrid::Formato f)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor selected(0xFF, 0xFF, 0xAA);
    switch (f) {
    case DataGrid::ftAZUL:
        return {QColor(0x65, 0x93, 0xCF), QColor(0xE3, 0xEF, 0xFF), QColor(0x33, 0x33, 0x33), white,
                QColor(0x33, 0x33, 0x33), selected, white};
    case DataGrid::ftGRIS:
        return {QColor(0x80, 0x80, 0x80), QColor(0xF1, 0xF1, 0xF1), QColor(0x44, 0x44, 0x44), white,
                QColor(0x44, 0x44, 0x44), selected, white};
    case DataGrid::ftNEGRO:
        return {black, QColor(0x44, 0x44, 0x44), white, QColor(0x55, 0x55, 0x55), white, selected, white};
    case DataGrid::ftNARANJA:
        return {QColor(0xCA, 0xA9, 0x78), QColor(0xFD, 0xDC, 0xAB), QColor(0x33, 0x33, 0x33), white,
                QColor(0x33, 0x33, 0x33), selected, white};
    case DataGrid::ftROJOSUAVE:
        return {QColor(0xC6, 0xA9, 0xAA), QColor(0xF9, 0xEC, 0xEE), black, white, black, selected, white};
    case DataGrid::ftNONE:
        break;
    }
    // No scheme: invalid colours, painted with the view's own palette.
    return {};
}

QString toolGlyphStyle(const QColor &colour)
{
    return u"QToolButton { color: %1; border: none; font-weight: bold; }"_s.arg(colour.name());
}

} // namespace

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    m_proxy = new GridProxyModel(this);
    m_view = new GridView(this);
    m_header = new GridHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    auto *indicator = new GridRowIndicator(m_view);
    indicator->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->setVerticalHeader(indicator);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_proxy);

    m_footer = new GridFooter(this);
    m_footer->hide();
    m_counter = new QLabel(this);
    m_counter->setObjectName(u"recordCounter"_s);
    // The counter's text must not resize the window around the grid.
    m_counter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_counter);

    m_optionsButton = new QToolButton(m_view);
    m_optionsButton->setText(u"\u25BC"_s);
    m_optionsButton->setToolTip(u"Mostrar el menú de opciones"_s);
    m_optionsButton->setStyleSheet(toolGlyphStyle(Qt::blue));
    m_optionsButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton = new QToolButton(m_view);
    m_clearButton->setText(u"\u00D7"_s);
    m_clearButton->setToolTip(u"Quitar los filtros"_s);
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->hide();
    updateClearButton();

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(locateResetMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { m_search.clear(); });
    m_totalsTimer = new QTimer(this);
    m_totalsTimer->setSingleShot(true);
    m_totalsTimer->setInterval(0);
    connect(m_totalsTimer, &QTimer::timeout, this, [this] {
        recomputeTotals();
        updateCounter();
    });

    buildMenu();
    setFormato(ftNONE);

    connect(m_optionsButton, &QToolButton::clicked, this, [this] {
        m_menu->exec(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    });
    connect(m_clearButton, &QToolButton::clicked, this, &DataGrid::clearFilters);
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::sortByTitle);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int oldSize, int newSize) {
        // Hiding a column resizes it to 0; remember what it comes back with.
        if (newSize == 0 && oldSize > 0)
            m_hiddenWidths.insert(m_proxy->fieldName(column).toLower(), oldSize);
        placeOverlays();
        snapshotLayout();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        placeOverlays();
        snapshotLayout();
        scheduleTotals();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_header->placeBoxes();
        placeOverlays();
    });
    connect(m_proxy, &GridProxyModel::columnsRefreshed, this, &DataGrid::onColumnsChanged);
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        snapshotLayout();
        rememberCurrent();
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        restoreCurrent();
        ensureCurrent();
        scheduleTotals();
    });
    connect(m_proxy, &QAbstractItemModel::layoutAboutToBeChanged, this, &DataGrid::rememberCurrent);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        if (!m_view->currentIndex().isValid())
            restoreCurrent();
        m_keptKey.reset();
    });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this] {
        ensureCurrent();
        scheduleTotals();
    });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &DataGrid::scheduleTotals);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &DataGrid::updateCounter);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, &DataGrid::scheduleTotals);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DataGrid::updateCounter);
    connect(m_view, &GridView::editingChanged, this, [this] {
        updateCounter();
        if (recordState() == GridRecordState::Browse)
            scheduleTotals();
    });
    updateCounter();
}

DataGrid::~DataGrid()
{
    if (m_created)
        saveSettings();
    m_destroying = true;
    if (m_model)
        m_model->removeEventFilter(this);
    m_searchTimer->stop();
    m_totalsTimer->stop();
    // The view and the proxy call back into the grid; let them go while it
    // is still whole.
    m_proxy->disconnect(this);
    delete m_view;
    m_view = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
}

QTableView *DataGrid::view() const
{
    return m_view;
}

void DataGrid::setModel(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    if (m_model) {
        m_model->removeEventFilter(this);
        m_model->disconnect(this);
    }
    m_model = model;
    if (model) {
        model->installEventFilter(this);
        if (auto *p = qobject_cast<QAbstractProxyModel *>(model))
            connect(p, &QAbstractProxyModel::sourceModelChanged, this, &DataGrid::updateCounter);
    }
    m_proxy->setSourceModel(model);
    updateCounter();
}

void DataGrid::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->addAction(u"Copiar datos y pegar en Hoja Electrónica"_s, this, [this] {
        copyToClipboard();
        message(u"Ahora pegue sus datos en la hoja electrónica ..."_s);
    });
    m_menu->addAction(u"Exportar a formato CSV"_s, this, &DataGrid::pExportarCSV);
    m_menu->addAction(u"Exportar a formato HTML"_s, this, &DataGrid::pExportarHTML);
    m_menu->addSeparator();
    m_menu->addAction(u"Definir columnas"_s, this, &DataGrid::pPersonalizarGrid);
    QAction *totals = m_menu->addAction(u"Definir totales"_s, this, &DataGrid::pDefinirTotalesGrid);
    m_menu->addAction(u"Definir color de fondo"_s, this, &DataGrid::pDefinirColores);
    m_menu->addAction(u"Definir orden Ascendente/Descendente"_s, this,
                      &DataGrid::pDefinirOrdenAscendente);
    m_menu->addAction(u"Definir columna predeterminada"_s, this,
                      &DataGrid::pDefinirColumnaPredeterminada);
    m_menu->addSeparator();
    QAction *locate = m_menu->addAction(u"Utilizar locate para buscar sobre la GRID"_s);
    locate->setCheckable(true);
    connect(locate, &QAction::triggered, this, &DataGrid::pEstablecerBusquedaGrid);
    m_menu->addSeparator();
    m_menu->addAction(u"Restaurar columnas"_s, this, &DataGrid::restaurarColumnas);
    m_menu->addSeparator();
    QAction *filterBar = m_menu->addAction(u"Mostrar la barra de filtros"_s);
    filterBar->setCheckable(true);
    connect(filterBar, &QAction::triggered, this, &DataGrid::setShowFilter);
    connect(m_menu, &QMenu::aboutToShow, this, [this, totals, locate, filterBar] {
        totals->setVisible(m_showTotalIdem);
        locate->setChecked(m_useFLocate);
        filterBar->setChecked(m_showFilter);
    });
    totals->setVisible(m_showTotalIdem);
}

// ---- properties ----------------------------------------------------------

void DataGrid::setShowFilter(bool show)
{
    if (m_showFilter == show)
        return;
    m_showFilter = show;
    const bool boxHadFocus = show ? false : m_header->isAncestorOf(QApplication::focusWidget());
    m_header->setFilterShown(show);
    m_view->relayout();
    placeOverlays();
    if (boxHadFocus)
        m_view->setFocus();
}

void DataGrid::setShowFooter(bool show)
{
    m_showFooter = show;
    m_footer->setVisible(show);
    recomputeTotals();
    placeOverlays();
}

void DataGrid::setSumFields(const QString &fields)
{
    m_sumFields = fields;
    recomputeTotals();
}

void DataGrid::setShowTotalIdem(bool show)
{
    m_showTotalIdem = show;
}

void DataGrid::setUseFLocate(bool locate)
{
    m_useFLocate = locate;
    m_search.clear();
}

void DataGrid::setNombreUnicoArchivo(const QString &name)
{
    m_nombreUnico = name;
}

void DataGrid::setColumnaPredeterminada(const QString &field)
{
    m_columnaPredeterminada = field;
}

void DataGrid::setFormato(Formato scheme)
{
    m_formato = scheme;
    const Scheme s = schemeColours(scheme);
    FondoFila = s.current;
    AlternateRowColor = s.even;
    AlternateFontColor = s.evenText;
    NoAlternateRowColor = s.odd;
    NoAlternateFontColor = s.oddText;
    SelectedRowColor = s.selected;
    SelectedFontColor = s.currentText;
    m_view->viewport()->update();
}

void DataGrid::setDrawFields(const QString &pairs)
{
    m_drawFields = pairs;
    m_drawRules = parseDrawFields(pairs);
    m_view->viewport()->update();
}

void DataGrid::setTitulo(const QString &title)
{
    m_titulo = title;
    m_view->viewport()->update();
}

void DataGrid::setFontSizeTotales(int points)
{
    m_fontSizeTotales = points;
    m_footer->setFontPointSize(points);
    placeOverlays();
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed);
}

bool DataGrid::rowSelect() const
{
    return m_view->selectionBehavior() == QAbstractItemView::SelectRows;
}

void DataGrid::setRowSelect(bool rowSelect)
{
    m_view->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                           : QAbstractItemView::SelectItems);
}

// ---- columns ---------------------------------------------------------------

QString DataGrid::columnTitle(int column) const
{
    return m_proxy->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QHash<QString, QString> DataGrid::captionsByField() const
{
    QHash<QString, QString> captions;
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        captions.insert(m_proxy->fieldName(c), columnTitle(c));
    return captions;
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> out;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical))
            out << logical;
    }
    return out;
}

QList<int> DataGrid::sumColumns() const
{
    QList<int> out;
    for (const QString &field : splitFieldList(m_sumFields)) {
        const int c = m_proxy->columnOfField(field);
        if (c >= 0 && !out.contains(c))
            out << c;
    }
    return out;
}

int DataGrid::currentColumn() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        return current.column();
    const QList<int> visible = visibleColumns();
    return visible.isEmpty() ? -1 : visible.front();
}

void DataGrid::onColumnsChanged()
{
    const bool fieldsChanged = m_proxy->fieldNames() != m_boxFields;
    rebuildBoxes();
    if (m_proxy->columnCount() > 0) {
        if (!m_lastLayout.isEmpty())
            applyColumnLayout(m_lastLayout);
        if (m_pendingLayout) {
            m_designLayout = columnLayout();
            applyColumnLayout(*m_pendingLayout);
            m_pendingLayout.reset();
        }
        if (fieldsChanged && m_created)
            selectDefaultColumn();
        ensureCurrent();
        snapshotLayout();
    }
    recomputeTotals();
    placeOverlays();
    updateCounter();
}

void DataGrid::rebuildBoxes()
{
    const QStringList fields = m_proxy->fieldNames();
    if (fields == m_boxFields && m_header->boxes().size() == fields.size())
        return;
    QHash<QString, QString> texts;
    for (qsizetype i = 0; i < m_header->boxes().size() && i < m_boxFields.size(); ++i) {
        if (const QLineEdit *box = m_header->boxes().at(i))
            texts.insert(m_boxFields.at(i).toLower(), box->text());
    }
    QList<QLineEdit *> boxes;
    for (int c = 0; c < fields.size(); ++c) {
        if (!m_proxy->hasFilterBox(c)) {
            boxes << nullptr;
            continue;
        }
        auto *box = new QLineEdit(m_header);
        box->setText(texts.value(fields.at(c).toLower()));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textEdited, this, &DataGrid::rebuildFilter);
        boxes << box;
    }
    m_header->setBoxes(boxes);
    m_boxFields = fields;
}

void DataGrid::placeOverlays()
{
    // The view lays itself out while the grid is still being built.
    if (m_destroying || !m_view || !m_header || !m_clearButton || !m_footer)
        return;
    const int frame = m_view->frameWidth();
    const QHeaderView *rows = m_view->verticalHeader();
    const int left = rows->isVisible() ? rows->width() : 0;
    const int headerHeight = m_header->height();
    const int filterHeight = m_header->filterHeight();
    const int cornerWidth = std::max(left, 16);
    if (m_showFilter) {
        m_optionsButton->setGeometry(frame, frame, cornerWidth, headerHeight - filterHeight);
        m_clearButton->setGeometry(frame, frame + headerHeight - filterHeight, cornerWidth, filterHeight);
        m_clearButton->show();
        m_clearButton->raise();
    } else {
        m_optionsButton->setGeometry(frame, frame, cornerWidth, headerHeight);
        m_clearButton->hide();
    }
    m_optionsButton->raise();

    if (!m_footer->isVisible())
        return;
    const int viewportLeft = frame + left;
    const int viewportRight = viewportLeft + m_view->viewport()->width();
    m_footer->place([&](int column) -> QPair<int, int> {
        if (column >= m_header->count() || m_header->isSectionHidden(column))
            return {0, 0};
        const int x = viewportLeft + m_view->columnViewportPosition(column);
        const int from = std::max(x, viewportLeft);
        const int to = std::min(x + m_view->columnWidth(column), viewportRight);
        return {from, std::max(0, to - from)};
    });
}

GridColumnLayout DataGrid::columnLayout() const
{
    GridColumnLayout layout;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        GridColumnState state;
        state.field = m_proxy->fieldName(logical);
        state.visible = !m_header->isSectionHidden(logical);
        // A hidden section reports no size; keep the one it will come back with.
        state.width = state.visible ? m_header->sectionSize(logical)
                                    : m_hiddenWidths.value(state.field.toLower());
        layout << state;
    }
    return layout;
}

void DataGrid::applyColumnLayout(const GridColumnLayout &wanted)
{
    // Moving and resizing sections snapshots the layout into m_lastLayout,
    // which may be what `wanted` refers to: work on a copy.
    const GridColumnLayout layout = wanted;
    QList<int> placed;
    int target = 0;
    for (const GridColumnState &state : layout) {
        const int logical = m_proxy->columnOfField(state.field);
        if (logical < 0 || placed.contains(logical))
            continue;
        placed << logical;
        const int from = m_header->visualIndex(logical);
        if (from != target)
            m_header->moveSection(from, target);
        ++target;
        m_header->showSection(logical);
        if (state.width > 0)
            m_header->resizeSection(logical, std::min(state.width, 10000));
        if (!state.visible) {
            m_hiddenWidths.insert(state.field.toLower(), m_header->sectionSize(logical));
            m_header->hideSection(logical);
        }
    }
    m_header->placeBoxes();
    placeOverlays();
}

void DataGrid::snapshotLayout()
{
    if (!m_destroying && m_proxy->columnCount() > 0 && m_header->count() > 0)
        m_lastLayout = columnLayout();
}

QPair<QColor, QColor> DataGrid::rowColours(const QModelIndex &index, bool selected) const
{
    const QPalette &pal = m_view->palette();
    const bool scheme = m_formato != ftNONE;
    const QModelIndex current = m_view->currentIndex();
    const bool currentRow = current.isValid() && index.row() == current.row();
    if (index == current) {
        if (scheme)
            return {SelectedRowColor, QColor(Qt::black)};
        return {pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText)};
    }
    if (currentRow) {
        if (scheme)
            return {FondoFila, SelectedFontColor};
        return {pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText)};
    }
    if (selected) {
        // Chosen rows ("Eliminar seleccionados", days change) show as chosen,
        // a shade lighter than the current row.
        if (scheme)
            return {SelectedRowColor, QColor(Qt::black)};
        const QColor h = pal.color(QPalette::Highlight);
        const QColor b = pal.color(QPalette::Base);
        return {QColor((h.red() + b.red()) / 2, (h.green() + b.green()) / 2, (h.blue() + b.blue()) / 2),
                pal.color(QPalette::Text)};
    }
    const bool evenRecord = (index.row() + 1) % 2 == 0;
    if (scheme)
        return evenRecord ? qMakePair(AlternateRowColor, AlternateFontColor)
                          : qMakePair(NoAlternateRowColor, NoAlternateFontColor);
    const bool alternate = evenRecord && m_view->alternatingRowColors();
    return {pal.color(alternate ? QPalette::AlternateBase : QPalette::Base), pal.color(QPalette::Text)};
}

QVariant DataGrid::recordKey(int row) const
{
    if (row < 0 || row >= m_proxy->rowCount())
        return {};
    const QVariant key = m_proxy->index(row, 0).data(gridrole::RecordKey);
    return key.isValid() ? key : m_proxy->index(row, 0).data(Qt::EditRole);
}

void DataGrid::rememberCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid()) {
        m_keptKey = recordKey(current.row());
        m_keptColumn = current.column();
    }
}

void DataGrid::restoreCurrent()
{
    // Saves, refreshes and recalculations reload the rows; the clerk stays on
    // the record he was on while it still exists.
    if (!m_keptKey || m_destroying)
        return;
    const QVariant key = *m_keptKey;
    m_keptKey.reset();
    if (!key.isValid() || key.isNull())
        return;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (recordKey(row) == key) {
            const int column = m_keptColumn >= 0 && m_keptColumn < m_proxy->columnCount() ? m_keptColumn : 0;
            m_view->setCurrentIndex(m_proxy->index(row, column));
            m_view->scrollTo(m_view->currentIndex());
            return;
        }
    }
}

void DataGrid::ensureCurrent()
{
    // Like a dataset, a grid with rows always has a current record.
    if (m_destroying || m_view->currentIndex().isValid() || m_proxy->rowCount() == 0)
        return;
    int column = m_proxy->columnOfField(m_columnaPredeterminada);
    if (column < 0 || m_header->isSectionHidden(column))
        column = currentColumn();
    if (column >= 0)
        m_view->setCurrentIndex(m_proxy->index(0, column));
}

void DataGrid::selectDefaultColumn()
{
    if (m_columnaPredeterminada.isEmpty())
        return;
    for (int column : visibleColumns()) {
        if (m_proxy->fieldName(column).compare(m_columnaPredeterminada, Qt::CaseInsensitive) != 0)
            continue;
        const QModelIndex current = m_view->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        if (row < m_proxy->rowCount())
            m_view->setCurrentIndex(m_proxy->index(row, column));
        return;
    }
}

// ---- filter ----------------------------------------------------------------

QLineEdit *DataGrid::filterBox(int column) const
{
    return m_header->boxes().value(column);
}

void DataGrid::setFilterBoxText(int column, const QString &text)
{
    QLineEdit *box = filterBox(column);
    if (!box)
        return;
    box->setText(text);
    rebuildFilter();
}

void DataGrid::clearFilters()
{
    for (QLineEdit *box : m_header->boxes()) {
        if (box)
            box->clear();
    }
    m_search.clear();
    rebuildFilter();
}

void DataGrid::rebuildFilter()
{
    QStringList texts;
    const QList<QLineEdit *> &boxes = m_header->boxes();
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        texts << (boxes.value(c) ? boxes.value(c)->text() : QString());
    const GridFilter filter = GridFilter::fromBoxes(m_proxy->columnInfos(), texts);

    const QModelIndex current = m_view->currentIndex();
    const int column = current.isValid() ? current.column() : currentColumn();
    const QModelIndex sourceCurrent = m_proxy->mapToSource(current);
    m_proxy->setGridFilter(filter);
    const QModelIndex again = m_proxy->mapFromSource(sourceCurrent);
    if (again.isValid() && again != m_view->currentIndex())
        m_view->setCurrentIndex(again);
    else if (!again.isValid() && m_proxy->rowCount() > 0 && column >= 0)
        m_view->setCurrentIndex(m_proxy->index(0, column));

    updateClearButton();
    recomputeTotals();
    updateCounter();
    emit filterChanged();
}

void DataGrid::updateClearButton()
{
    const bool active = m_proxy && isFilterActive();
    m_clearButton->setStyleSheet(toolGlyphStyle(active ? QColor(0x80, 0x00, 0x00) : QColor(Qt::gray)));
    m_clearButton->setProperty("filterActive", active);
}

void DataGrid::focusFilterBox(int column)
{
    if (QLineEdit *box = filterBox(column); box && box->isVisible()) {
        box->setFocus();
        box->selectAll();
    }
}

// ---- totals and counter ------------------------------------------------------

void DataGrid::scheduleTotals()
{
    if (!m_destroying)
        m_totalsTimer->start();
}

void DataGrid::recomputeTotals()
{
    if (m_destroying)
        return;
    const QList<int> columns = sumColumns();
    if (columns.isEmpty()) {
        m_totals.clear();
        m_footer->setTexts({});
        return;
    }
    if (!m_showFooter || !m_proxy->sourceModel() || recordState() != GridRecordState::Browse)
        return;
    const QList<double> sums = m_proxy->columnTotals(columns);
    m_totals.clear();
    QList<QString> texts(m_proxy->columnCount());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        m_totals.insert(m_proxy->fieldName(columns.at(i)).toLower(), sums.at(i));
        texts[columns.at(i)] = formatGridTotal(sums.at(i));
    }
    m_footer->setTexts(texts);
    placeOverlays();
    emit totalsChanged();
}

double DataGrid::total(const QString &field) const
{
    return m_totals.value(field.toLower(), 0.0);
}

QString DataGrid::footerText(int column) const
{
    return m_footer->text(column);
}

GridRecordState DataGrid::recordState() const
{
    if (!m_model)
        return GridRecordState::NoDataSource;
    if (auto *p = qobject_cast<const QAbstractProxyModel *>(m_model.data()); p && !p->sourceModel())
        return GridRecordState::NoDataSet;
    GridRecordState state = GridRecordState::Browse;
    const QVariant declared = m_model->property(gridrole::datasetStateProperty);
    if (declared.isValid()) {
        switch (GridRecordState(declared.toInt())) {
        case GridRecordState::Inactive:
        case GridRecordState::Edit:
        case GridRecordState::Insert:
            state = GridRecordState(declared.toInt());
            break;
        default:
            break;
        }
    }
    if (state == GridRecordState::Browse && m_view && m_view->isEditing())
        state = GridRecordState::Edit;
    return state;
}

QString DataGrid::recordCounterText() const
{
    const QModelIndex current = m_view ? m_view->currentIndex() : QModelIndex();
    return gridRecordCounterText(recordState(), current.isValid() ? current.row() + 1 : 0,
                                 m_proxy ? m_proxy->rowCount() : 0);
}

void DataGrid::updateCounter()
{
    if (!m_destroying)
        m_counter->setText(recordCounterText());
}

// ---- sorting -------------------------------------------------------------------

void DataGrid::sortByTitle(int column)
{
    const auto &keys = m_proxy->sortKeys();
    const bool ascendingNow = keys.size() == 1 && keys.front().column == column
        && keys.front().order == Qt::AscendingOrder;
    const Qt::SortOrder order = ascendingNow ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_proxy->setSortKeys({{column, order}});
    m_header->setSortIndicator(column, order);
    if (m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
    updateCounter();
}

// ---- exports ---------------------------------------------------------------------

GridTable DataGrid::visibleTable() const
{
    GridTable table;
    const QList<int> columns = visibleColumns();
    for (int c : columns)
        table.titles << columnTitle(c);
    const int rows = m_proxy->rowCount();
    table.rows.reserve(rows);
    const QLocale loc = locale();
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        line.reserve(columns.size());
        for (int c : columns) {
            const QVariant v = m_proxy->index(r, c).data(Qt::DisplayRole);
            line << (v.isValid() && !v.isNull() ? m_delegate->displayText(v, loc) : QString());
        }
        table.rows << line;
    }
    return table;
}

namespace {
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = fileErrorText(file);
    return false;
}
} // namespace

bool DataGrid::exportCsv(const QString &path, QString *error) const
{
    return writeWhole(path, encodeGridCsv(gridToCsv(visibleTable())), error);
}

bool DataGrid::exportHtml(const QString &path, const QString &heading, QString *error) const
{
    return writeWhole(path, gridToHtml(visibleTable(), heading).toLatin1(), error);
}

void DataGrid::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(gridToClipboardText(visibleTable()));
    const int column = currentColumn();
    if (m_proxy->rowCount() > 0 && column >= 0)
        m_view->setCurrentIndex(m_proxy->index(0, column));
}

void DataGrid::message(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    box.exec();
}

bool DataGrid::refuseExport()
{
    switch (recordState()) {
    case GridRecordState::NoDataSource:
    case GridRecordState::NoDataSet:
    case GridRecordState::Inactive:
        message(u"No hay idems seleccionados ..."_s);
        return true;
    default:
        return false;
    }
}

void DataGrid::pExportarCSV()
{
    if (refuseExport())
        return;
    QString path = QFileDialog::getSaveFileName(this, u"Exportar datos en formato CSV"_s, QString(),
                                                u"Archivos CSV (*.csv)"_s);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv"_s;
    QString error;
    if (!exportCsv(path, &error)) {
        message(error);
        return;
    }
    message(u"Listo !!!"_s);
}

void DataGrid::pExportarHTML()
{
    if (refuseExport())
        return;
    QString path = QFileDialog::getSaveFileName(this, u"Exportar datos en formato HTML"_s, QString(),
                                                u"Archivos HTM (*.htm)"_s);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".htm"_s;
    bool ok = false;
    const QString heading = QInputDialog::getText(this, u"TITULO DEL REPORTE"_s,
                                                  u"INGRESE UN TITULO POR FAVOR"_s, QLineEdit::Normal,
                                                  QString(), &ok);
    if (!ok)
        return;
    QString error;
    if (!exportHtml(path, heading, &error)) {
        message(error);
        return;
    }
    message(u"Listo !!!"_s);
}

// ---- dialogs ---------------------------------------------------------------------

void DataGrid::pPersonalizarGrid()
{
    QStringList titles;
    QList<bool> visible;
    QList<int> columns;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        columns << logical;
        titles << columnTitle(logical);
        visible << !m_header->isSectionHidden(logical);
    }
    const auto chosen = gridDialogs::askChecks(this, titles, visible, true);
    if (!chosen)
        return;
    GridColumnLayout layout = columnLayout();
    for (qsizetype i = 0; i < layout.size() && i < chosen->size(); ++i)
        layout[i].visible = chosen->at(i);
    applyColumnLayout(layout);
    snapshotLayout();
}

void DataGrid::pDefinirTotalesGrid()
{
    const QStringList current = splitFieldList(m_sumFields);
    const auto isSummed = [&current](const QString &field) {
        return std::any_of(current.begin(), current.end(), [&field](const QString &f) {
            return f.compare(field, Qt::CaseInsensitive) == 0;
        });
    };
    QList<int> columns;
    QStringList titles;
    QList<bool> ticked;
    for (int c : visibleColumns()) {
        if (!m_proxy->isNumeric(c))
            continue;
        columns << c;
        titles << columnTitle(c);
        ticked << isSummed(m_proxy->fieldName(c));
    }
    const auto chosen = gridDialogs::askChecks(this, titles, ticked, false);
    if (!chosen)
        return;
    QStringList fields;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (chosen->at(i))
            fields << m_proxy->fieldName(columns.at(i));
    }
    m_sumFields = fields.join(u',');
    if (!fields.isEmpty())
        setShowFooter(true);
    recomputeTotals();
}

void DataGrid::pEstablecerBusquedaGrid(bool locate)
{
    setUseFLocate(locate);
}

void DataGrid::pDefinirColores()
{
    if (const auto scheme = gridDialogs::askScheme(this, int(m_formato)))
        setFormato(Formato(*scheme));
}

void DataGrid::pDefinirOrdenAscendente()
{
    const QList<int> columns = visibleColumns();
    QStringList titles;
    for (int c : columns)
        titles << columnTitle(c);
    const auto choices = gridDialogs::askSortOrder(this, titles);
    if (!choices)
        return;
    QList<GridProxyModel::SortKey> keys;
    for (const auto &choice : *choices)
        keys << GridProxyModel::SortKey{columns.value(choice.item, -1),
                                        choice.ascending ? Qt::AscendingOrder : Qt::DescendingOrder};
    m_proxy->setSortKeys(keys);
    if (m_proxy->sortKeys().isEmpty())
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        m_header->setSortIndicator(m_proxy->sortKeys().front().column, m_proxy->sortKeys().front().order);
    const int column = currentColumn();
    if (m_proxy->rowCount() > 0 && column >= 0) {
        m_view->setCurrentIndex(m_proxy->index(0, column));
        m_view->scrollToTop();
    }
    updateCounter();
}

void DataGrid::pDefinirColumnaPredeterminada()
{
    const QList<int> columns = visibleColumns();
    QStringList titles;
    int current = -1;
    for (int c : columns) {
        if (m_proxy->fieldName(c).compare(m_columnaPredeterminada, Qt::CaseInsensitive) == 0)
            current = int(titles.size());
        titles << columnTitle(c);
    }
    if (const auto chosen = gridDialogs::askDefaultColumn(this, titles, current))
        m_columnaPredeterminada = m_proxy->fieldName(columns.value(*chosen, -1));
}

void DataGrid::pEliminarArchivoConfig()
{
    settingsFiles().removeLayoutFiles();
}

void DataGrid::restaurarColumnas()
{
    pEliminarArchivoConfig();
    GridColumnLayout layout;
    for (int c = 0; c < m_proxy->columnCount(); ++c) {
        const QString field = m_proxy->fieldName(c);
        int width = m_header->defaultSectionSize();
        for (const GridColumnState &design : std::as_const(m_designLayout)) {
            if (design.field.compare(field, Qt::CaseInsensitive) == 0 && design.width > 0)
                width = design.width;
        }
        layout << GridColumnState{field, width, true};
    }
    applyColumnLayout(layout);
    snapshotLayout();
    setFormato(ftNONE);
}

void DataGrid::GotoFirstCell()
{
    const QList<int> columns = visibleColumns();
    const QModelIndex current = m_view->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    if (!columns.isEmpty() && row < m_proxy->rowCount())
        m_view->setCurrentIndex(m_proxy->index(row, columns.front()));
}

void DataGrid::GotoNextCell()
{
    const QList<int> columns = visibleColumns();
    const QModelIndex current = m_view->currentIndex();
    if (columns.isEmpty() || !current.isValid()) {
        GotoFirstCell();
        return;
    }
    const qsizetype at = columns.indexOf(current.column());
    if (at >= 0 && at + 1 < columns.size())
        m_view->setCurrentIndex(m_proxy->index(current.row(), columns.at(at + 1)));
    else if (current.row() + 1 < m_proxy->rowCount())
        m_view->setCurrentIndex(m_proxy->index(current.row() + 1, columns.front()));
}

// ---- settings ----------------------------------------------------------------------

GridSettingsFiles DataGrid::settingsFiles() const
{
    return GridSettingsFiles(m_nombreUnico);
}

void DataGrid::loadSettings()
{
    const GridSettingsFiles files = settingsFiles();
    if (files.isEnabled() && m_guardaColumnas) {
        if (auto layout = files.loadColumns()) {
            if (m_proxy->columnCount() > 0) {
                m_designLayout = columnLayout();
                applyColumnLayout(*layout);
                snapshotLayout();
            } else {
                m_pendingLayout = std::move(layout);
            }
        }
        if (const auto locate = files.loadLocateMode())
            setUseFLocate(*locate);
        if (const auto scheme = files.loadScheme())
            setFormato(Formato(*scheme));
    }
    if (m_designLayout.isEmpty() && !m_pendingLayout)
        m_designLayout = columnLayout();
    if (files.isEnabled()) {
        if (const auto column = files.loadDefaultColumn())
            m_columnaPredeterminada = *column;
    }
    selectDefaultColumn();
}

void DataGrid::saveSettings()
{
    const GridSettingsFiles files = settingsFiles();
    if (!files.isEnabled())
        return;
    if (m_guardaColumnas) {
        snapshotLayout();
        if (!m_lastLayout.isEmpty())
            files.saveColumns(m_lastLayout);
        files.saveScheme(int(m_formato));
        files.saveLocateMode(m_useFLocate);
    }
    if (!m_columnaPredeterminada.isEmpty())
        files.saveDefaultColumn(m_columnaPredeterminada);
}

// ---- events ------------------------------------------------------------------------

void DataGrid::showEvent(QShowEvent *event)
{
    if (!m_created) {
        m_created = true;
        loadSettings();
    }
    QWidget::showEvent(event);
    placeOverlays();
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_model && event->type() == QEvent::DynamicPropertyChange) {
        const auto *change = static_cast<QDynamicPropertyChangeEvent *>(event);
        if (change->propertyName() == gridrole::datasetStateProperty) {
            updateCounter();
            scheduleTotals();
        }
        return false;
    }
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box || event->type() != QEvent::KeyPress || !m_header->boxes().contains(box))
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return false;
    const int column = int(m_header->boxes().indexOf(box));
    if (key->key() == Qt::Key_Tab) {
        const int from = m_header->visualIndex(column);
        for (int v = from + 1; v < m_header->count(); ++v) {
            const int next = m_header->logicalIndex(v);
            if (QLineEdit *nextBox = filterBox(next); nextBox && nextBox->isVisible()) {
                nextBox->setFocus();
                nextBox->selectAll();
                return true;
            }
        }
        m_view->setFocus();
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        m_view->setFocus();
        if (!m_view->currentIndex().isValid() && m_proxy->rowCount() > 0)
            m_view->setCurrentIndex(m_proxy->index(0, column));
        return true;
    }
    return false;
}

bool DataGrid::viewKey(QKeyEvent *event)
{
    const GridRecordState state = recordState();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QModelIndex current = m_view->currentIndex();
    if (event->key() == Qt::Key_Up && plain && m_showFilter && current.isValid() && current.row() == 0) {
        if (QLineEdit *box = filterBox(current.column()); box && box->isVisible()) {
            focusFilterBox(current.column());
            return true;
        }
        return false;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (state == GridRecordState::Edit || state == GridRecordState::Insert)
        && !m_view->isEditing()) {
        m_model->submit();
        if (current.isValid() && current.row() + 1 < m_proxy->rowCount())
            m_view->setCurrentIndex(m_proxy->index(current.row() + 1, current.column()));
        return true;
    }
    // Row-select grids search too: the current column still names the field.
    if (!m_readOnly || !plain)
        return false;
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front().isPrint();
    if (event->key() != Qt::Key_Backspace && !printable)
        return false;
    typeToSearch(event);
    return true;
}

void DataGrid::typeToSearch(QKeyEvent *event)
{
    // A search that emptied the list has no current cell: it goes on in its
    // own column, so Backspace can shorten it.
    const QModelIndex current = m_view->currentIndex();
    const int column = current.isValid() || m_searchColumn < 0 ? currentColumn() : m_searchColumn;
    if (column < 0)
        return;
    if (column != m_searchColumn) {
        m_search.clear();
        m_searchColumn = column;
    }
    if (event->key() == Qt::Key_Backspace)
        m_search.chop(1);
    else
        m_search += event->text();
    if (recordState() != GridRecordState::Browse)
        return;

    if (m_useFLocate) {
        m_searchTimer->start();
        const int row = m_proxy->locate(column, m_search);
        if (row >= 0) {
            m_view->setCurrentIndex(m_proxy->index(row, column));
            m_view->scrollTo(m_view->currentIndex());
        }
        return;
    }
    if (!filterBox(column))
        return;
    const QString search = m_search;
    setFilterBoxText(column, typeToSearchBoxText(search, m_proxy->isNumeric(column)));
    m_search = search;
    m_searchColumn = column;
}

} // namespace nomivar
