#include "base/core/pdfprotect.h"
#include "base/core/errors.h"

#include <QRandomGenerator>

// qpdf's own smart pointers are std::shared_ptr already.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace nomivar::pdf {

QByteArray protect(const QByteArray &pdf, const QString &userPassword)
{
    if (userPassword.isEmpty())
        throw RuleError(QStringLiteral("Un PDF protegido necesita una contraseña."));
    QByteArray owner(32, Qt::Uninitialized);
    for (char &c : owner)
        c = char('a' + QRandomGenerator::system()->bounded(26));
    const QByteArray user = userPassword.toUtf8();
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        doc.processMemoryFile("recibo", pdf.constData(), size_t(pdf.size()));
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        // Reading, copying text (screen readers) and printing stay allowed.
        writer.setR6EncryptionParameters(user.constData(), owner.constData(), true, true, false, false, false, false,
                                         qpdf_r3p_full, true);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception &e) {
        throw RuleError(QStringLiteral("No se pudo proteger el PDF: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace nomivar::pdf
