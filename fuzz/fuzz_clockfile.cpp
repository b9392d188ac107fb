// A whole clock file read with every preset: rows split, each record read
// or refused with a message, never a crash.
#include "attendance/core/clockfile.h"

#include <cstdint>
#include <cstdlib>

using namespace nomivar::attendance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const ClockSheet sheet = parseClockText(bytes, data[0] & 1);
    for (const ClockPreset &preset : clockPresets()) {
        for (int row = 0; row < sheet.rows.size() && row < 64; ++row) {
            ClockPunch punch;
            QString error;
            if (readPunch(sheet, row, preset.format, &punch, &error)) {
                if (!punch.date.isValid() || !punch.time.isValid())
                    abort();
            } else if (error.isEmpty()) {
                abort();     // a refusal always says why
            }
        }
    }
    return 0;
}
