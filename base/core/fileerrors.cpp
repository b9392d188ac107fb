#include "base/core/fileerrors.h"

#include <QDir>
#include <QFileInfo>

namespace nomivar {

QString fileErrorText(const QFileDevice &file)
{
    const QFileInfo info(file.fileName());
    switch (file.error()) {
    case QFileDevice::NoError:
        return {};
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        if (!info.absoluteDir().exists())
            return QStringLiteral("la carpeta %1 no existe").arg(QDir::toNativeSeparators(info.absolutePath()));
        if (info.exists() && info.isDir())
            return QStringLiteral("es una carpeta, no un archivo");
        if (!info.exists() && !(file.openMode() & QIODevice::WriteOnly))
            return QStringLiteral("el archivo no existe");
        return QStringLiteral("no hay permiso para usar el archivo o su carpeta");
    case QFileDevice::ReadError:
        return QStringLiteral("no se pudo leer el archivo");
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return QStringLiteral("no se pudo escribir el archivo (¿disco lleno?)");
    case QFileDevice::RenameError:
    case QFileDevice::RemoveError:
    case QFileDevice::CopyError:
        return QStringLiteral("no se pudo reemplazar el archivo anterior");
    default:
        return file.errorString();
    }
}

} // namespace nomivar
