#pragma once
#include <QByteArray>
#include <QString>

namespace nomivar::pdf {

// `pdf` encrypted with 256-bit AES so that only `userPassword` opens it.
// The owner password is random and kept nowhere: no one can lift the
// protection, only read and print the document. Throws RuleError when
// `pdf` is not a PDF or the password is empty.
QByteArray protect(const QByteArray &pdf, const QString &userPassword);

} // namespace nomivar::pdf
