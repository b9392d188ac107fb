// Amounts and dates in words, as printed on receipts: any amount (NaN,
// infinities, huge, tiny, negative) and any date give text without failing.
#include "base/core/textutil.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace nomivar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    double amount = 0;
    std::memcpy(&amount, data, sizeof amount);
    const uint8_t flags = data[8];
    const QString suffix = QString::fromUtf8(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));
    const QString words = text::amountInWords(amount, suffix, flags & 1);
    // Every amount the function covers gets words of its own (negative ones
    // have none: callers pass the absolute value), and cents never reach 100.
    if ((words.isEmpty() && !(amount < 0)) || words.contains(QStringLiteral("100/100")))
        abort();
    if (std::isfinite(amount) && amount >= 0 && amount <= 2147000000.0 && words == QStringLiteral("Fuera de Rango"))
        abort();
    qint64 day = 0;
    std::memcpy(&day, data, sizeof day);
    const QDate date = QDate::fromJulianDay(day % 10000000);
    const QString dateWords = text::dateInWords(date);
    if ((date.isValid() && date.year() >= 1 && date.year() <= 9999 && dateWords.isEmpty()) || (!date.isValid() && !dateWords.isEmpty()))
        abort();
    text::monthName(int(flags) - 100);
    return 0;
}
