#include "base/core/savefile.h"
#include "base/core/errors.h"
#include "base/core/fileerrors.h"

#include <QSaveFile>

namespace nomivar {

void saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw RuleError(QStringLiteral("No se pudo crear el archivo %1: %2").arg(path, fileErrorText(f)));
    f.write(bytes);
    if (!f.commit())
        throw RuleError(QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, fileErrorText(f)));
}

} // namespace nomivar
