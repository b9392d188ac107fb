// The grid's filter boxes and the stored filter text: whatever is typed or
// stored, reading never fails hard, and a filter written as text reads back
// as a filter that writes the same text and lets the same rows through.
// (Filters are not compared with ==: a list of doubles compares bytes, so
// -0 and 0 would differ.)
#include "ui/core/gridfilter.h"

#include <cstdint>
#include <cstdlib>

using namespace nomivar;

namespace {

void checkRoundTrip(const GridFilter &filter, const QString &field, const QString &text)
{
    const auto back = GridFilter::fromText(filter.text());
    if (!back || back->text() != filter.text() || back->conditions().size() != filter.conditions().size())
        abort();
    const QVariant samples[] = {QVariant(text), QVariant(1250.5), QVariant(-3), QVariant(0.0), QVariant(), QVariant(QStringLiteral("ana"))};
    for (const QVariant &v : samples) {
        const QVariantHash row{{field, v}};
        if (filter.accepts(row) != back->accepts(row))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool numeric = data[0] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString field = (data[0] & 2) ? QStringLiteral("Sueldo base") : QStringLiteral("Campo");

    if (const auto condition = readFilterBox({field, numeric}, text)) {
        const GridFilter filter({*condition});
        checkRoundTrip(filter, field, text);
        const BoundGridFilter bound(filter, {field});
        bound.accepts({QVariant(text)});
        bound.accepts({QVariant(1250.5)});
        bound.accepts({QVariant()});
    }
    if (const auto filter = GridFilter::fromText(text))
        checkRoundTrip(*filter, field, text);
    searchFold(text);
    typeToSearchBoxText(text, numeric);
    return 0;
}
