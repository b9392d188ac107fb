#pragma once
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace nomivar::attendance {

// Where each field sits in a row of a clock file (0-based columns) and
// whether the clock and event fields are read at all.
struct ColumnMap
{
    int code = 1;
    int date = 3;
    int time = 4;
    int clock = 0;
    int event = 2;
    bool useClock = true;
    bool useEvent = true;

    bool operator==(const ColumnMap &) const = default;
};

// How one kind of export is read: the column map, whether its first line
// holds titles, the date format (empty: the regional short date) and, for
// exports that write the event as a code, what each code means (1 entry,
// 2 exit). Without codes the event cell must be a whole number.
struct ClockFormat
{
    ColumnMap map;
    bool header = true;
    QString dateFormat;
    QHash<QString, int> eventCodes;
};

struct ClockPreset
{
    QString name;      // short name for the tool's --preset
    QString caption;   // what the window lists
    ClockFormat format;
};

// The exports the program knows: the clock's own delimited file (the
// default), attlog.dat-style files and CHECKINOUT-style exports.
const QList<ClockPreset> &clockPresets();
// The preset of that name; throws RuleError when there is none.
const ClockPreset &clockPreset(const QString &name);

// The regional short-date format of the program's settings (dd/MM/yyyy
// unless the site set another).
QString regionalShortDate();

// The file that keeps the column map between uses of the import window:
// TEMP followed by "planilladefs" (the system's temporary folder when TEMP
// is not set).
QString columnMapPath();
// Missing file or values give the rules' defaults: 0 for an unreadable
// column, switches cleared unless "1".
ColumnMap readColumnMap(const QString &path);
// Writes the seven lines anew; false when the file cannot be written.
bool writeColumnMap(const QString &path, const ColumnMap &map);

// The rows of a clock file as text fields. Quotes are dropped and ";" and
// tabs separate like commas; blank lines are skipped. The file itself is
// only read.
struct ClockSheet
{
    QStringList titles;          // first line when the format has titles
    QList<QStringList> rows;     // the records
    int columnCount = 0;
    // Set when the sheet was read by readClockSheet: whether the first
    // line was taken as titles, and whether that was detected or chosen.
    bool firstLineRead = false;
    bool firstLineTitles = false;
    bool firstLineDetected = false;
    // Records of the file; more than rows holds when the sheet was read
    // for showing only (`shortened`).
    qsizetype recordCount = 0;
    bool shortened = false;

    QString cell(int row, int column) const
    {
        const QStringList &r = rows.at(row);
        return column >= 0 && column < r.size() ? r.at(column) : QString();
    }
    // Takes the first record as titles when `titles`, as the first-line
    // choice said, and keeps the choice for firstLineLog().
    void takeFirstLine(bool titles, bool detected);
};
ClockSheet parseClockText(const QByteArray &bytes, bool header);
// Throws RuleError when the file cannot be read or is refused by
// ClockFileReader.
ClockSheet readClockFile(const QString &path, bool header);

// The fields of one line of a clock file: quotes dropped, split at ",",
// ";" and tabs, each field trimmed.
QStringList splitClockLine(QStringView line);

// The longest line a clock file may have, in bytes (without its line end).
// A clock writes a few dozen bytes a record; a longer line means the file is
// no clock export, and reading it on would only fill the memory.
inline constexpr qsizetype kMaxClockLineBytes = 4096;

// Reads a clock file one line at a time, so the memory it takes does not
// grow with the file. Each line is read as UTF-8, or as Latin-1 (the Windows
// code page) when it is not valid UTF-8; blank lines are skipped. The file
// itself is only read.
class ClockFileReader
{
public:
    // Throws RuleError when the file cannot be opened.
    explicit ClockFileReader(const QString &path);
    ClockFileReader(const ClockFileReader &) = delete;
    ClockFileReader &operator=(const ClockFileReader &) = delete;

    // The fields of the next line that is not blank; false at the end of
    // the file. Throws RuleError naming the line and the limit when a line
    // is longer than kMaxClockLineBytes or holds a control character (a
    // file that is not text), and when the file cannot be read on.
    bool next(QStringList *fields);
    // 1-based line of the file that next() returned last.
    int line() const { return m_line; }
    // Back to the first line.
    void rewind();

private:
    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    int m_line = 0;
};

// What the first line of a file is. Clocks differ (some exports start
// with the column names, others with the first punch), so by default it
// is read: a first line that does not read as a punch by the format is
// taken as titles.
enum class FirstLine { Detect, Titles, Record };
// "detectar", "titulos", "registro" (as the tool takes them); false for
// any other text.
bool parseFirstLine(const QString &text, FirstLine *firstLine);

struct ClockFormat;
// Reads the sheet taking its first line as `firstLine` says.
ClockSheet parseClockSheet(const QByteArray &bytes, const ClockFormat &format, FirstLine firstLine);
// Throws RuleError when the file cannot be read or is refused by
// ClockFileReader. With `keepBytes` (not negative) every record is read
// and counted but rows keeps only the first ones, up to about that much
// memory, so a sheet shown on screen stays small whatever the file
// (importClockFile then imports the file itself).
ClockSheet readClockSheet(const QString &path, const ClockFormat &format, FirstLine firstLine, qsizetype keepBytes = -1);
// The log line saying what the first line was taken for; empty when the
// sheet was not read by readClockSheet.
QString firstLineLog(const ClockSheet &sheet);

// Field readers; each gives false when the text cannot be read.
// Clock code: every character but 0-9 dropped; `digits` gets what is left.
bool parseClockCode(const QString &text, qint64 *code, QString *digits);
// Time of day, with the 12-hour designators clocks write ("p. m.", "a.m.",
// "pm", with plain or no-break spaces) turned into AM/PM first.
QString normaliseDesignators(QString text);
bool parseClockTime(const QString &text, QTime *time);
bool parseClockDate(const QString &text, const QString &format, QDate *date);
// Event cell: a code of the format's table, else a whole number.
bool parseClockEvent(const QString &text, const QHash<QString, int> &codes, int *event);

// One record read by the column map. When date and time share one column
// the cell holds both ("2024-03-05 07:45:12").
struct ClockPunch
{
    qint64 code = 0;
    QString digits;
    QDate date;
    QTime time;
    QDateTime hora;       // what `Hora` keeps
    QString machine;
    int event = 0;
};
// Reads record `row`; on failure returns false with the operator's message
// in `error`.
bool readPunch(const ClockSheet &sheet, int row, const ClockFormat &format, ClockPunch *punch, QString *error);
// The same for the fields of one record; `record` (1-based) is what the
// message names.
bool readPunch(const QStringList &fields, int record, const ClockFormat &format, ClockPunch *punch, QString *error);
// The text of `column` in a record's fields; empty when the record is shorter.
inline QString fieldAt(const QStringList &fields, int column)
{
    return column >= 0 && column < fields.size() ? fields.at(column) : QString();
}

} // namespace nomivar::attendance
