#pragma once
#include <QByteArray>
#include <QString>

namespace nomivar {

// Writes `bytes` to `path` whole or not at all (a file already there is
// replaced only once the new one is complete). Throws RuleError naming the
// file and why, in the operator's words, when it cannot be created or written.
void saveFile(const QString &path, const QByteArray &bytes);

} // namespace nomivar
