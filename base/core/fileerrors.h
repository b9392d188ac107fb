#pragma once
#include <QFileDevice>
#include <QString>

namespace nomivar {

// Why a file could not be opened, read or written, in the operator's words
// (the operating system's own text is English): a missing file or folder, no
// permission, a full disk. Falls back to the system's text when none fits.
QString fileErrorText(const QFileDevice &file);

} // namespace nomivar
