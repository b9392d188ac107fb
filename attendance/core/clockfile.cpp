#include "attendance/core/clockfile.h"
#include "base/core/errors.h"
#include "base/core/fileerrors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>

namespace nomivar::attendance {

const QList<ClockPreset> &clockPresets()
{
    static const QList<ClockPreset> list = [] {
        QList<ClockPreset> l;
        ClockPreset own;
        own.name = QStringLiteral("reloj");
        own.caption = QStringLiteral("Reloj: reloj, código, evento, fecha, hora");
        l << own;

        // attlog.dat: user id, date and time, verify mode, state, work code;
        // no title line. State 0 and 3 and 4 are check-ins.
        ClockPreset attlog;
        attlog.name = QStringLiteral("attlog");
        attlog.caption = QStringLiteral("attlog.dat: código, fecha y hora, verificación, estado");
        attlog.format.map = {0, 1, 1, 2, 3, false, true};
        attlog.format.header = false;
        attlog.format.dateFormat = QStringLiteral("yyyy-MM-dd");
        attlog.format.eventCodes = {{QStringLiteral("0"), 1}, {QStringLiteral("1"), 2}, {QStringLiteral("2"), 2},
                                    {QStringLiteral("3"), 1}, {QStringLiteral("4"), 1}, {QStringLiteral("5"), 2}};
        l << attlog;

        // CHECKINOUT: USERID, CHECKTIME, CHECKTYPE (I/O), VERIFYCODE, SENSORID.
        ClockPreset checkinout;
        checkinout.name = QStringLiteral("checkinout");
        checkinout.caption = QStringLiteral("CHECKINOUT: USERID, CHECKTIME, CHECKTYPE, VERIFYCODE, SENSORID");
        checkinout.format.map = {0, 1, 1, 4, 2, true, true};
        checkinout.format.dateFormat = QStringLiteral("yyyy-MM-dd");
        checkinout.format.eventCodes = {{QStringLiteral("I"), 1}, {QStringLiteral("O"), 2},
                                        {QStringLiteral("i"), 1}, {QStringLiteral("o"), 2}};
        l << checkinout;
        return l;
    }();
    return list;
}

const ClockPreset &clockPreset(const QString &name)
{
    for (const ClockPreset &p : clockPresets())
        if (p.name == name)
            return p;
    QStringList names;
    for (const ClockPreset &p : clockPresets())
        names << p.name;
    throw RuleError(QStringLiteral("No existe el formato de reloj \"%1\"; los formatos son: %2.").arg(name, names.join(QStringLiteral(", "))));
}

QString regionalShortDate()
{
    // The same setting the bank lists read.
    return QSettings(QStringLiteral("Nomivar"), QStringLiteral("Nomivar"))
        .value(QStringLiteral("regional/fechaCorta"), QStringLiteral("dd/MM/yyyy"))
        .toString();
}

QString columnMapPath()
{
    QString temp = qEnvironmentVariable("TEMP");
    if (temp.isEmpty())
        temp = QDir::tempPath() + QLatin1Char('/');
    return temp + QStringLiteral("planilladefs");
}

ColumnMap readColumnMap(const QString &path)
{
    ColumnMap map;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    auto column = [&](const char *name) { return values.value(QLatin1StringView(name)).toInt(); }; // non-numeric: 0
    map.code = column("s1");
    map.date = column("s2");
    map.time = column("s3");
    map.clock = column("s4");
    map.event = column("s5");
    map.useClock = values.value(QStringLiteral("su1")) == u"1";
    map.useEvent = values.value(QStringLiteral("su2")) == u"1";
    return map;
}

bool writeColumnMap(const QString &path, const ColumnMap &map)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("s1=%1\ns2=%2\ns3=%3\ns4=%4\ns5=%5\nsu1=%6\nsu2=%7\n")
                             .arg(map.code)
                             .arg(map.date)
                             .arg(map.time)
                             .arg(map.clock)
                             .arg(map.event)
                             .arg(map.useClock ? 1 : 0)
                             .arg(map.useEvent ? 1 : 0);
    f.write(text.toUtf8());
    return f.commit();
}

QStringList splitClockLine(QStringView line)
{
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == QLatin1Char(',') || line[i] == QLatin1Char(';') || line[i] == QLatin1Char('\t')) {
            fields << field.trimmed();
            field.clear();
        } else if (line[i] != QLatin1Char('"')) {
            field += line[i];
        }
    }
    return fields;
}

ClockSheet parseClockText(const QByteArray &bytes, bool header)
{
    // Clocks write UTF-8 or the Windows code page; a text that is not valid
    // UTF-8 is read as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    ClockSheet sheet;
    bool first = true;
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields = splitClockLine(line);
        sheet.columnCount = std::max(sheet.columnCount, int(fields.size()));
        if (first && header)
            sheet.titles = std::move(fields);
        else
            sheet.rows << std::move(fields);
        first = false;
    }
    if (!header)
        for (int c = 0; c < sheet.columnCount; ++c)
            sheet.titles << QStringLiteral("Columna %1").arg(c);
    sheet.recordCount = sheet.rows.size();
    return sheet;
}

ClockFileReader::ClockFileReader(const QString &path) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw RuleError(QStringLiteral("No se pudo leer el archivo %1: %2").arg(path, fileErrorText(m_file)));
    // Room for the longest line, its CR LF and the terminating zero.
    m_buffer.resize(kMaxClockLineBytes + 3);
}

void ClockFileReader::rewind()
{
    if (!m_file.seek(0))
        throw RuleError(QStringLiteral("No se pudo volver a leer el archivo %1: %2").arg(m_path, fileErrorText(m_file)));
    m_line = 0;
}

bool ClockFileReader::next(QStringList *fields)
{
    for (;;) {
        // No atEnd() here: a pipe or a device says it is at its end
        // before anything was read from it.
        const qint64 n = m_file.readLine(m_buffer.data(), m_buffer.size());
        if (n <= 0) {
            if (m_file.error() != QFileDevice::NoError)
                throw RuleError(QStringLiteral("No se pudo leer el archivo %1: %2").arg(m_path, fileErrorText(m_file)));
            return false;
        }
        ++m_line;
        qsizetype size = n;
        const bool ended = m_buffer.at(size - 1) == '\n';
        if (ended)
            --size;
        if (size > 0 && m_buffer.at(size - 1) == '\r')
            --size;
        const char *data = m_buffer.constData();
        for (qsizetype i = 0; i < size; ++i) {
            const uchar c = uchar(data[i]);
            // Tabs separate fields; form feeds and the old end-of-file mark
            // appear in exports written by old programs.
            if (c < 0x20 && c != '\t' && c != '\f' && c != '\v' && c != 0x1A)
                throw RuleError(QStringLiteral("El archivo %1 no es un archivo de texto: la línea %2 tiene un carácter de control (código %3); "
                                               "un archivo de reloj solo tiene texto.")
                                    .arg(m_path)
                                    .arg(m_line)
                                    .arg(int(c)));
        }
        // A line that did not end inside the buffer is longer than the
        // limit whatever follows.
        if (size > kMaxClockLineBytes)
            throw RuleError(QStringLiteral("El archivo %1 no es un archivo de reloj: la línea %2 pasa de %3 bytes, el largo máximo de una "
                                           "línea.")
                                .arg(m_path)
                                .arg(m_line)
                                .arg(kMaxClockLineBytes));
        QByteArrayView bytes(data, size);
        if (m_line == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        if (text.trimmed().isEmpty())
            continue;
        *fields = splitClockLine(text);
        return true;
    }
}

namespace {

// What a row of fields takes in memory, near enough.
qsizetype rowBytes(const QStringList &fields)
{
    qsizetype bytes = 32;
    for (const QString &f : fields)
        bytes += 40 + 2 * f.size();
    return bytes;
}

ClockSheet readRecords(const QString &path, qsizetype keepBytes = -1)
{
    ClockFileReader reader(path);
    ClockSheet sheet;
    QStringList fields;
    qsizetype kept = 0;
    while (reader.next(&fields)) {
        ++sheet.recordCount;
        if (keepBytes >= 0 && !sheet.rows.isEmpty()) {
            kept += rowBytes(fields);
            if (kept > keepBytes) {
                sheet.shortened = true;
                continue;
            }
        }
        sheet.columnCount = std::max(sheet.columnCount, int(fields.size()));
        sheet.rows << std::move(fields);
    }
    return sheet;
}

} // namespace

ClockSheet readClockFile(const QString &path, bool header)
{
    ClockSheet sheet = readRecords(path);
    if (header && !sheet.rows.isEmpty()) {
        sheet.titles = sheet.rows.takeFirst();
        --sheet.recordCount;
    }
    else if (!header)
        for (int c = 0; c < sheet.columnCount; ++c)
            sheet.titles << QStringLiteral("Columna %1").arg(c);
    return sheet;
}

bool parseFirstLine(const QString &text, FirstLine *firstLine)
{
    const QString t = text.trimmed().toLower();
    if (t == u"detectar")
        *firstLine = FirstLine::Detect;
    else if (t == u"titulos" || t == u"títulos")
        *firstLine = FirstLine::Titles;
    else if (t == u"registro")
        *firstLine = FirstLine::Record;
    else
        return false;
    return true;
}

void ClockSheet::takeFirstLine(bool titlesFirst, bool detected)
{
    firstLineRead = true;
    firstLineDetected = detected;
    if (titlesFirst && !rows.isEmpty()) {
        titles = rows.takeFirst();
        --recordCount;
        while (titles.size() < columnCount)
            titles << QStringLiteral("Columna %1").arg(titles.size());
    } else {
        titles.clear();
        for (int c = 0; c < columnCount; ++c)
            titles << QStringLiteral("Columna %1").arg(c);
    }
    firstLineTitles = titlesFirst;
}

namespace {

bool firstLineIsTitles(const ClockSheet &sheet, const ClockFormat &format, FirstLine firstLine)
{
    if (firstLine != FirstLine::Detect || sheet.rows.isEmpty())
        return firstLine == FirstLine::Titles;
    ClockPunch punch;
    QString error;
    return !readPunch(sheet, 0, format, &punch, &error);
}

} // namespace

ClockSheet parseClockSheet(const QByteArray &bytes, const ClockFormat &format, FirstLine firstLine)
{
    ClockSheet sheet = parseClockText(bytes, false);
    sheet.takeFirstLine(firstLineIsTitles(sheet, format, firstLine), firstLine == FirstLine::Detect);
    return sheet;
}

ClockSheet readClockSheet(const QString &path, const ClockFormat &format, FirstLine firstLine, qsizetype keepBytes)
{
    ClockSheet sheet = readRecords(path, keepBytes);
    sheet.takeFirstLine(firstLineIsTitles(sheet, format, firstLine), firstLine == FirstLine::Detect);
    return sheet;
}

QString firstLineLog(const ClockSheet &sheet)
{
    if (!sheet.firstLineRead)
        return {};
    if (sheet.firstLineDetected)
        return sheet.firstLineTitles
            ? QStringLiteral("Primera línea del archivo: títulos de columnas (no se lee como un marcaje); no se importa.")
            : QStringLiteral("Primera línea del archivo: un marcaje (el archivo no trae títulos); se importa.");
    return sheet.firstLineTitles ? QStringLiteral("Primera línea del archivo: títulos de columnas, como se indicó; no se importa.")
                                 : QStringLiteral("Primera línea del archivo: un marcaje, como se indicó; se importa.");
}

bool parseClockCode(const QString &text, qint64 *code, QString *digits)
{
    QString d;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d += c;
    *digits = d;
    bool ok = false;
    *code = d.toLongLong(&ok);
    return ok && !d.isEmpty();
}

QString normaliseDesignators(QString text)
{
    const QString nbsp(QChar(0x00A0));
    for (const QString &pm : {QStringLiteral("p.") + nbsp + QStringLiteral("m."), QStringLiteral("p.m."), QStringLiteral("p. m."), QStringLiteral("pm")})
        text.replace(pm, QStringLiteral("PM"));
    for (const QString &am : {QStringLiteral("a.") + nbsp + QStringLiteral("m."), QStringLiteral("a.m."), QStringLiteral("a. m."), QStringLiteral("am")})
        text.replace(am, QStringLiteral("AM"));
    return text;
}

namespace {

// Reads 1 to `maxDigits` digits (exactly `maxDigits` when `exact`) at `pos`.
bool readNumberAt(QStringView text, qsizetype &pos, int maxDigits, bool exact, int *value)
{
    int v = 0, n = 0;
    while (pos < text.size() && n < maxDigits && text[pos].unicode() >= '0' && text[pos].unicode() <= '9') {
        v = v * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++n;
    }
    if (n == 0 || (exact && n != maxDigits))
        return false;
    *value = v;
    return true;
}

// "7:45", "07:45:12": the form nearly every clock writes, read without the
// general parser (which works through the local time zone on every call).
bool plainTime(QStringView t, QTime *time)
{
    qsizetype pos = 0;
    int h = 0, m = 0, sec = 0;
    if (!readNumberAt(t, pos, 2, false, &h) || pos >= t.size() || t[pos] != u':')
        return false;
    ++pos;
    if (!readNumberAt(t, pos, 2, true, &m))
        return false;
    if (pos < t.size()) {
        if (t[pos] != u':')
            return false;
        ++pos;
        if (!readNumberAt(t, pos, 2, true, &sec) || pos != t.size())
            return false;
    }
    const QTime v(h, m, sec);
    if (!v.isValid())
        return false;
    *time = v;
    return true;
}

// A date in a format made of d or dd, M or MM and yyyy with single
// separators ("dd/MM/yyyy", "yyyy-MM-dd"); day and month may drop their
// leading zero. False when the format has anything else or the text does
// not fit it, so the general parser decides.
bool plainDate(QStringView t, QStringView format, QDate *date)
{
    qsizetype fp = 0, pos = 0;
    int d = -1, m = -1, y = -1;
    while (fp < format.size()) {
        const QChar c = format[fp];
        qsizetype run = 1;
        while (fp + run < format.size() && format[fp + run] == c)
            ++run;
        if (c == u'd' || c == u'M') {
            if (run > 2 || !readNumberAt(t, pos, 2, false, c == u'd' ? &d : &m))
                return false;
        } else if (c == u'y') {
            if (run != 4 || !readNumberAt(t, pos, 4, true, &y))
                return false;
        } else if (c.isLetter() || c == u'\'' || run != 1) {
            return false;
        } else {
            if (pos >= t.size() || t[pos] != c)
                return false;
            ++pos;
        }
        fp += run;
    }
    if (pos != t.size() || d < 0 || m < 0 || y < 0 || !QDate::isValid(y, m, d))
        return false;
    *date = QDate(y, m, d);
    return true;
}

} // namespace

bool parseClockTime(const QString &text, QTime *time)
{
    if (plainTime(QStringView(text).trimmed(), time))
        return true;
    QString t = normaliseDesignators(text);
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    t = t.simplified();
    // "05:30 PM", "05:30PM", "17:30:12", "7:45".
    const bool twelve = t.endsWith(QLatin1StringView("AM")) || t.endsWith(QLatin1StringView("PM"));
    if (twelve) {
        QString clock = t.left(t.size() - 2).trimmed();
        const QString ap = t.right(2);
        t = clock + QLatin1Char(' ') + ap;
        for (const char *f : {"h:mm:ss AP", "h:mm AP"}) {
            const QTime v = QTime::fromString(t, QLatin1StringView(f));
            if (v.isValid()) {
                *time = v;
                return true;
            }
        }
        return false;
    }
    for (const char *f : {"H:mm:ss", "H:mm"}) {
        const QTime v = QTime::fromString(t, QLatin1StringView(f));
        if (v.isValid()) {
            *time = v;
            return true;
        }
    }
    return false;
}

bool parseClockDate(const QString &text, const QString &format, QDate *date)
{
    const QString t = text.trimmed();
    const QString f = format.isEmpty() ? regionalShortDate() : format;
    if (plainDate(t, f, date))
        return true;
    QDate d = QDate::fromString(t, f);
    if (!d.isValid()) {
        // Clocks often drop leading zeros: 5/3/2024.
        QString loose = f;
        loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
        d = QDate::fromString(t, loose);
    }
    if (!d.isValid())
        return false;
    *date = d;
    return true;
}

bool parseClockEvent(const QString &text, const QHash<QString, int> &codes, int *event)
{
    const QString t = text.trimmed();
    const auto it = codes.constFind(t);
    if (it != codes.constEnd()) {
        *event = it.value();
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        *event = v;
    return ok;
}

bool readPunch(const ClockSheet &sheet, int row, const ClockFormat &format, ClockPunch *punch, QString *error)
{
    return readPunch(sheet.rows.at(row), row + 1, format, punch, error);
}

bool readPunch(const QStringList &fields, int line, const ClockFormat &format, ClockPunch *punch, QString *error)
{
    const ColumnMap &m = format.map;
    const QString codeCell = fieldAt(fields, m.code);
    if (!parseClockCode(codeCell, &punch->code, &punch->digits)) {
        *error = QStringLiteral("'%1' no es un código de reloj válido (registro %2).").arg(codeCell).arg(line);
        return false;
    }
    QString dateCell = fieldAt(fields, m.date);
    QString timeCell = fieldAt(fields, m.time);
    const bool combined = m.date == m.time;
    if (combined) {
        const QString both = dateCell.trimmed();
        const qsizetype space = both.indexOf(QLatin1Char(' '));
        dateCell = space < 0 ? both : both.left(space);
        timeCell = space < 0 ? QString() : both.mid(space + 1);
    }
    if (!parseClockDate(dateCell, format.dateFormat, &punch->date)) {
        *error = QStringLiteral("'%1' no es una fecha válida (registro %2).").arg(dateCell).arg(line);
        return false;
    }
    if (!parseClockTime(timeCell, &punch->time)) {
        *error = QStringLiteral("'%1' no es una hora válida (registro %2).").arg(timeCell).arg(line);
        return false;
    }
    // A time alone keeps the zero date of the date-time type. The value is
    // a wall-clock reading, stored as read: no time zone (whose look-ups
    // would cost more than the rest of the record).
    punch->hora = QDateTime(combined ? punch->date : QDate(1899, 12, 30), punch->time, Qt::UTC);
    punch->machine = m.useClock ? fieldAt(fields, m.clock) : QString();
    punch->event = 0;
    if (m.useEvent) {
        const QString eventCell = fieldAt(fields, m.event);
        if (!parseClockEvent(eventCell, format.eventCodes, &punch->event)) {
            *error = QStringLiteral("'%1' no es un número de evento válido (registro %2).").arg(eventCell).arg(line);
            return false;
        }
    }
    return true;
}

} // namespace nomivar::attendance
