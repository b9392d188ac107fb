#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Per-user settings files of a data grid, kept in the temporary folder under
// a folder named after the application. Each grid names its files with its
// unique name followed by "_columnas.dat" (column layout, JSON), "_color.dat"
// (colour scheme 0..5), "_otros.dat" ("SI" when type-to-search locates, "NO"
// when it filters) and "_colpred.dat" (default column's field name).
// A file that cannot be read is deleted and treated as absent.
namespace nomivar {

struct GridColumnState
{
    QString field;
    int width = 0; // pixels; 0 or less keeps the grid's own width
    bool visible = true;

    friend bool operator==(const GridColumnState &, const GridColumnState &) = default;
};

// Columns in display order.
using GridColumnLayout = QList<GridColumnState>;

QByteArray columnLayoutToJson(const GridColumnLayout &layout);
// std::nullopt when the bytes are not a layout this writer produced.
std::optional<GridColumnLayout> columnLayoutFromJson(const QByteArray &json);

// Number of colour schemes; a scheme file holds 0 .. gridSchemeCount - 1.
inline constexpr int gridSchemeCount = 6;

class GridSettingsFiles
{
public:
    // `uniqueName` is the grid's `NombreUnicoArchivo`; a name that is empty or
    // could leave the folder (separators, "." or "..") disables the files.
    // `folder` defaults to defaultFolder().
    explicit GridSettingsFiles(const QString &uniqueName, const QString &folder = QString());

    // The temporary folder followed by the application's name.
    static QString defaultFolder();

    bool isEnabled() const { return !m_base.isEmpty(); }
    QString columnsPath() const { return path(u"_columnas.dat"); }
    QString colorPath() const { return path(u"_color.dat"); }
    QString otherPath() const { return path(u"_otros.dat"); }
    QString defaultColumnPath() const { return path(u"_colpred.dat"); }

    // Loaders give std::nullopt when the file is missing or unreadable (and
    // then deleted). Savers create the folder when missing and return false
    // when the file could not be written.
    std::optional<GridColumnLayout> loadColumns() const;
    bool saveColumns(const GridColumnLayout &layout) const;
    std::optional<int> loadScheme() const;
    bool saveScheme(int scheme) const;
    std::optional<bool> loadLocateMode() const;
    bool saveLocateMode(bool locate) const;
    std::optional<QString> loadDefaultColumn() const;
    bool saveDefaultColumn(const QString &field) const;

    // Deletes the column layout, colour and search-mode files.
    void removeLayoutFiles() const;

private:
    QString path(QStringView suffix) const;
    std::optional<QByteArray> readFile(const QString &path) const;
    std::optional<QString> readLine(const QString &path) const;
    bool writeFile(const QString &path, const QByteArray &bytes) const;

    QString m_base; // folder + "/" + unique name; empty when disabled
};

} // namespace nomivar
