/*
 * Table model and text helpers for the payroll lines grid. lineGridColumns fixes the column order,
 * titles and dataset fields. LineListModel reads each cell from a db::Dataset by row and field,
 * formats amounts and dates for display, and reports field names, types and the filter setting
 * through custom header roles. The model hooks callbacks onto the dataset and clears them when it
 * switches datasets or is destroyed, so the dataset does not call a destroyed model. copyText and
 * copyValue build tab-separated text with CRLF line ends for the clipboard.
 */
#include "payroll/widgets/linelist.h"
#include "payroll/core/linecalc.h"
#include "ui/core/gridroles.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace nomivar::payroll {

const QList<LineColumn> &lineGridColumns()
{
    // Position in this list is the column index that data() and headerData() use; it is built once
    // and shared.
    static const QList<LineColumn> columns = {
        {QStringLiteral("Nombres Empleados"), QStringLiteral("bPersonal")},
        {QStringLiteral("Puesto"), QStringLiteral("bPuesto")},
        {QStringLiteral("Departamento"), QStringLiteral("Departamento")},
        {QStringLiteral("Categoría"), QStringLiteral("categoria")},
        {QStringLiteral("Cuenta Bancaria"), QStringLiteral("bCuenta")},
        {QStringLiteral("Ordinario"), QStringLiteral("oOrdi")},
        {QStringLiteral("Extraordinario"), QStringLiteral("oExtra")},
        {QStringLiteral("Horas Extras"), QStringLiteral("HorasExtras")},
        {QStringLiteral("Importe Bruto"), QStringLiteral("oBruto")},
        {QStringLiteral("Aguinaldo"), QStringLiteral("iAguinaldo")},
        {QStringLiteral("Bonificación"), QStringLiteral("iBonifi")},
        {QStringLiteral("Otras Bonif."), QStringLiteral("iOtrosIng")},
        {QStringLiteral("Bono 14"), QStringLiteral("iBono14")},
        {QStringLiteral("Devengado"), QStringLiteral("Devengado")},
        {QStringLiteral("Cuota Laboral"), QStringLiteral("cALab")},
        {QStringLiteral("Anticipos"), QStringLiteral("eAnticipos")},
        {QStringLiteral("Prestamos"), QStringLiteral("ePrestamos")},
        {QStringLiteral("ISR"), QStringLiteral("eISR")},
        {QStringLiteral("Desc. de Ley"), QStringLiteral("eDescLey")},
        {QStringLiteral("Otros Desc."), QStringLiteral("eDescCol")},
        {QStringLiteral("Desc. Camp."), QStringLiteral("eDescCamp")},
        {QStringLiteral("Caja de Ahorro"), QStringLiteral("Caja_Ahorro")},
        {QStringLiteral("Total Deducido"), QStringLiteral("Ded")},
        {QStringLiteral("Neto a Recibir"), QStringLiteral("onet")},
        {QStringLiteral("Altas"), QStringLiteral("Altas")},
        {QStringLiteral("Fecha Altas"), QStringLiteral("FechaAltas")},
        {QStringLiteral("Per./Dias Base"), QStringLiteral("PerBase")},
        {QStringLiteral("Per./Dias Trabajados"), QStringLiteral("PerTrab")},
        {QStringLiteral("Cuota Patronal"), QStringLiteral("cAPat")},
        {QStringLiteral("Irtra"), QStringLiteral("cAIrtra")},
        {QStringLiteral("Intecap"), QStringLiteral("cAIntecap")},
        {QStringLiteral("Anotaciones"), QStringLiteral("cNota")},
        {QStringLiteral("Linea"), QStringLiteral("Linea")},
        {QStringLiteral("Código"), QStringLiteral("DETPLAID")},
        {QStringLiteral("Cód. Emp."), QStringLiteral("PERSONAL")},
    };
    return columns;
}

QString formatAmount(double amount)
{
    // Cents as the stored values hold them; the pattern itself would round
    // half away from zero only on the rare value not already in cents.
    const double cents = round2(amount);
    // Anything that rounds to zero cents, such as 0.004, shows as a dash instead of 0.00.
    if (cents == 0.0)
        return QStringLiteral("   -   ");
    static const QLocale grouping(QLocale::English, QLocale::UnitedStates);
    const QString digits = grouping.toString(cents < 0 ? -cents : cents, 'f', 2);
    // -1234.5 becomes "(1,234.50)" and 1234.5 becomes "1,234.50", always with US grouping.
    return cents < 0 ? QLatin1Char('(') + digits + QLatin1Char(')') : digits;
}

QString copyValue(const QVariant &value)
{
    // Null or invalid values give an empty field, so the tabs of a row still line up.
    if (!value.isValid() || value.isNull())
        return {};
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        break;
    default:
        text = value.toString();
    }
    text = text.trimmed();
    // Commas become spaces and doubled spaces are merged in one pass, so "1,234.50" copies as "1
    // 234.50".
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

QString copyText(const QStringList &titles, const QList<QVariantList> &rows)
{
    // Titles are upper-cased; each value, the last included, is followed by a tab, and each row
    // ends with CRLF.
    static const QString eol = QStringLiteral("\r\n");
    QString out;
    for (const QString &t : titles)
        out += t.toUpper() + QLatin1Char('\t');
    out += eol;
    for (const QVariantList &row : rows) {
        for (const QVariant &v : row)
            out += copyValue(v) + QLatin1Char('\t');
        out += eol;
    }
    return out;
}

// ---- model

LineListModel::LineListModel(QObject *parent) : QAbstractTableModel(parent) {}

LineListModel::~LineListModel()
{
    // Detaches the dataset's callbacks so the dataset cannot call into a destroyed model.
    setDataset(nullptr);
}

void LineListModel::setDataset(db::Dataset *dataset)
{
    // The old dataset loses its callbacks before the switch, so it no longer notifies this model.
    if (m_ds) {
        m_ds->onReset = nullptr;
        m_ds->onRowChanged = nullptr;
    }
    beginResetModel();
    m_ds = dataset;
    endResetModel();
    if (m_ds) {
        m_ds->onReset = [this] { reset(); };
        // A change inside the current rows repaints that row only; any other row number, such as
        // one just appended, resets the whole model.
        m_ds->onRowChanged = [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            else
                reset();
        };
    }
}

void LineListModel::reset()
{
    beginResetModel();
    endResetModel();
}

int LineListModel::rowCount(const QModelIndex &parent) const
{
    // A missing or closed dataset shows no rows.
    return parent.isValid() || !m_ds || !m_ds->isOpen() ? 0 : m_ds->rowCount();
}

int LineListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lineGridColumns().size());
}

namespace {

bool isAmount(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Amount columns whose value may come as text from a calc or a driver.
bool isAmountField(const QString &field)
{
    static const QStringList calc = {QStringLiteral("cALab"), QStringLiteral("Ded"), QStringLiteral("cAPat"),
                                     QStringLiteral("cAIrtra"), QStringLiteral("cAIntecap")};
    return calc.contains(field);
}

} // namespace

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= rowCount())
        return {};
    // RecordKey gives the line's DETPLAID for any column, so the grid can identify the record.
    if (role == gridrole::RecordKey)
        return m_ds->valueAt(index.row(), QStringLiteral("DETPLAID"));
    const QString &field = lineGridColumns().at(index.column()).field;
    const QVariant v = m_ds->valueAt(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        if (v.isNull())
            return QString();
        // Doubles, and the calculated fields that may arrive as text, go through formatAmount;
        // other values are shown as they are.
        if (isAmount(v) || isAmountField(field))
            return formatAmount(v.toDouble());
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        return v;
    case Qt::EditRole:
        // Editing and sorting get the raw value, not the formatted text.
        return v;
    case Qt::TextAlignmentRole:
        // Amounts and integers are right-aligned; other values keep the default alignment.
        if (isAmount(v) || isAmountField(field) || v.metaType().id() == QMetaType::Int
            || v.metaType().id() == QMetaType::LongLong)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant LineListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const LineColumn &c = lineGridColumns().at(section);
    switch (role) {
    case Qt::DisplayRole:
        return c.title;
    case gridrole::FieldName:
        return c.field;
    case gridrole::FieldType:
        // Calculated amount fields always report Double; other fields report the type of their
        // value in the first row, and nothing when the dataset is empty.
        if (isAmountField(c.field))
            return int(QMetaType::Double);
        if (m_ds && m_ds->rowCount() > 0 && m_ds->valueAt(0, c.field).isValid())
            return m_ds->valueAt(0, c.field).metaType().id();
        return {};
    case gridrole::NoFilterBox:
        // Only the notes column has no filter box.
        return c.field == QLatin1StringView("cNota");
    default:
        return QAbstractTableModel::headerData(section, orientation, role);
    }
}

} // namespace nomivar::payroll
