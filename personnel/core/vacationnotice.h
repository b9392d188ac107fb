#pragma once
#include "db/core/session.h"

#include <QDate>
#include <QString>

// The vacation-leave notice: a rich-text template whose placeholders are
// filled with one employee's data and written to the temporary folder.
// Refusals throw RuleError with the operator's message.

namespace nomivar::personnel {

namespace msg {
inline QString noNoticeTemplate()
{
    return QStringLiteral("No está configurada la ubicación del formato requerido.  Para crear el formato de GOCE DE VACACIONES carguelo "
                          "en la ventana de CONFIGURAR REPORTES PREFABRICADOS con el ID = GOCE_VACACIONES");
}
inline QString noYear() { return QStringLiteral("No ha ingresado un año válido"); }
inline QString badYear() { return QStringLiteral("El año que ingresó es inválido..."); }
inline QString notApplicable() { return QStringLiteral("NO APLICA.  Verifique la fecha de ingreso de la persona por favor."); }
inline QString noVacationStart()
{
    return QStringLiteral("El departamento del empleado no tiene fecha de inicio de vacaciones ...");
}
inline QString noTemplateFile(const QString &path) { return QStringLiteral("No se puede leer el archivo %1").arg(path); }
inline QString cannotWrite(const QString &path) { return QStringLiteral("No se puede escribir el archivo %1").arg(path); }
} // namespace msg

// Name of the configuraciones row holding the template's path.
inline QString vacationNoticeConfigId() { return QStringLiteral("GOCE_VACACIONES"); }

// Path of the template (configuraciones row "GOCE_VACACIONES", compared
// exactly); refuses when the row is missing.
QString vacationNoticeTemplate(const QSqlDatabase &db);

// The year typed by the operator; refuses an empty answer (Cancel gives an
// empty one) and anything that is not a whole year from 1 to 9999.
int parseNoticeYear(const QString &answer);

// Date format of the notice's dates.
QString noticeDate(const QDate &date);

// Text escaped for a rich-text document: backslash and braces escaped,
// characters beyond ASCII written as \uN? so no reader mistakes the code page.
QString rtfEscaped(const QString &text);

// Writes the notice of employee `codemp` for the typed year and returns the
// path of the document (GoceVacaciones.doc in the temporary folder,
// replaced when it exists). Vacation start and working days come from the
// employee's own department. Checks in order: the configuration row, the
// year, the template file, the hiring date ("NO APLICA").
QString writeVacationNotice(const QSqlDatabase &db, int codemp, const QString &yearAnswer);

// What a notice prints in its placeholders: \{NOMBREEMPLEADO\}, \{CEDULA\},
// \{EXTENSION\}, \{DIASHABILES\}, \{ANIO\}, \{INICIOVACACIONES\},
// \{INICIOLABORES\}, and for a notice of a request also \{FINVACACIONES\}
// (last day) and \{RETORNO\} (the day the employee returns).
struct NoticeFields
{
    QString nombres, cedula, extension, diasHabiles, anio;
    QDate inicioVacaciones, inicioLabores, finVacaciones, retorno;
};

// The template's text with the fields in place.
QString fillNotice(QString templateText, const NoticeFields &fields);

// Several filled notices of one template as one document, a page each: the
// first one's header (up to its first paragraph text), then every body
// separated by a page break. One notice is returned as it is.
QString joinNotices(const QStringList &notices);

// The notice of vacation request `requestId`, filled from the ledger: its
// days, first and last day and return, the service year its days are taken
// from (ANIO is the year that service year ends, INICIOLABORES its first
// day). Written where writeVacationNotice() writes; returns the path.
// Refuses a missing configuration row or template, and an unknown request.
QString writeRequestNotice(const QSqlDatabase &db, int requestId);

// The notices of the approved requests of department `depto` with a
// vacation day in the month, one page each, in one document. Refuses when
// there is none.
QString writeDepartmentNotices(const QSqlDatabase &db, int depto, int year, int month);

} // namespace nomivar::personnel
