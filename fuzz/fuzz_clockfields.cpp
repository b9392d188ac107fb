// The clock's date, time, code and event cells read with the regional short
// date and the formats the presets use: any text is read or refused, and a
// date or time that is read is a valid one.
#include "attendance/core/clockfile.h"

#include <cstdint>
#include <cstdlib>

using namespace nomivar::attendance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The first byte picks the date format; a fuzzed one follows a '|'.
    const qsizetype bar = all.indexOf(QLatin1Char('|'));
    const QString text = bar < 0 ? all : all.left(bar);
    QString format;
    switch (data[0] % 5) {
    case 0: format = regionalShortDate(); break;
    case 1: format = QStringLiteral("yyyy-MM-dd"); break;
    case 2: format = QStringLiteral("M/d/yyyy"); break;
    case 3: format = QStringLiteral("dd/MM/yy"); break;
    default: format = bar < 0 ? QString() : all.mid(bar + 1); break;
    }
    QDate date;
    if (parseClockDate(text, format, &date) && !date.isValid())
        abort();
    QTime time;
    if (parseClockTime(text, &time) && !time.isValid())
        abort();
    normaliseDesignators(text);
    qint64 code = 0;
    QString digits;
    parseClockCode(text, &code, &digits);
    int event = 0;
    parseClockEvent(text, {{QStringLiteral("I"), 1}, {QStringLiteral("O"), 2}}, &event);
    return 0;
}
