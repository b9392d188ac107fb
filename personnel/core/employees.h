#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

// The employee record (table pers): how it is created, loaded, saved and
// deleted. The rules live in the hooks of the datasets built here, so the
// personnel window, the list editor, the tool and the tests run the same
// rules. Refusals throw RuleError with the operator's message; server errors
// throw DbError. Every dataset keeps a pointer to `session`, which must
// outlive it.

namespace nomivar::personnel {

// Columns of pers, in statement order; the datasets write only these.
const QStringList &persColumns();

// Messages of the save and delete rules.
namespace msg {
inline QString blankNames() { return QStringLiteral("No es posible dejar en blanco los nombres o los apellidos del empleado ..."); }
inline QString noPosition() { return QStringLiteral("No puede dejar sin seleccionar el puesto del empleado ..."); }
inline QString noBossPosition() { return QStringLiteral("No puede dejar sin seleccionar el puesto del jefe ..."); }
inline QString noDepartment() { return QStringLiteral("No puede dejar sin seleccionar el departamento del empleado ..."); }
inline QString blankFirstName() { return QStringLiteral("No puede dejar en blanco el nombre del empleado ..."); }
inline QString blankSurname() { return QStringLiteral("No puede dejar en blanco el apellido del empleado ..."); }
inline QString hasPayrollLines() { return QStringLiteral("Imposible eliminar una persona que tiene información de detalle en su base de datos"); }
inline QString hasHistory(const QString &what)
{
    return QStringLiteral("Imposible eliminar el empleado: tiene %1. Márquelo como no laborando para conservar su historia.").arg(what);
}
inline QString noInsertHere()
{
    return QStringLiteral("No puede adicionar empleados desde esta ubicación, por favor utilice el ícono de Personal en el menú principal ...");
}
inline QString blankNationality() { return QStringLiteral("No puede dejar en blanco la nacionalidad ..."); }
inline QString notAPicture() { return QStringLiteral("El archivo no es una imagen BMP, PNG o JPEG ..."); }
} // namespace msg

// Full name as every list shows it: "PEREZ LOPEZ, JUAN CARLOS".
QString composeNombres(const QString &apellido, const QString &nombre);

// Whole years between the two dates, 365.25-day years, truncated; the
// order of the dates does not matter. Null when either date is invalid.
QVariant ageInYears(const QDate &birth, const QDate &today);

// The list editor's gender rule: "F" (any case) stays "F", anything else,
// blank included, becomes "M".
QString normalisedGenero(const QString &typed);

// "BMP", "PNG" or "JPEG" from the file's leading bytes; empty otherwise.
QString photoFormat(const QByteArray &data);

// The personnel window's employee (one row, parameter :CODEMP), joined to
// its position, boss position and department names (bPuesto, bPtsJefe,
// bDepto, empty when the id matches nothing) and its category (inner join:
// an employee whose category does not exist is not loaded). Calculated:
// NomCompleto, cActivo, Sexo_empleado, edad. Inserting, editing, saving and
// deleting need permission 15; saving runs the window's save rules;
// deleting is refused while the employee has payroll lines.
// `deptos`, when given, supplies DEPTO of a row inserted from the client.
std::unique_ptr<db::Dataset> makePers(const db::Session &session, const db::Dataset *deptos = nullptr);

// The list editor's rows: every pers column of the employees whose
// Laborando equals :Laborando, ordered by apellido, with the Puesto,
// Departamento and categoria names (left joins: no employee is hidden).
// Inserting is refused; saving runs the list editor's rules; deleting is
// refused while the employee has payroll lines.
std::unique_ptr<db::Dataset> makePersList(const db::Session &session, bool activeOnly);

// The search dialog's list: employees with Laborando = :Laborando with
// position, department and category (inner joins), ordered by nombres;
// slaborando is "ACTIVO" or "RETIRADO".
std::unique_ptr<db::Dataset> makePersSearch(const db::Session &session, bool activeOnly);

// Creates an employee through the database function and returns its
// CODEMP. Needs permission 15.
int createEmployee(const db::Session &session);

// Opens `pers` on the employee; false when the employee cannot be loaded
// (missing, or its category does not exist).
bool loadEmployee(db::Dataset &pers, int codemp);

enum class PickTarget { Puesto, PuestoJefe, Depto, Categoria };

// Stores a picked id in the loaded employee, saves with all save rules and
// re-reads the employee so the names follow. Does nothing when no employee
// is loaded. A refused save leaves the employee in edit mode with the id.
void pickInto(db::Dataset &pers, PickTarget target, int id);

// Puts a BMP, PNG or JPEG picture into Foto of the loaded employee (edit
// mode; stored by the next save). Needs permission 15; refuses other files.
void loadPhoto(const db::Session &session, db::Dataset &pers, const QByteArray &data);
// Clears Foto (edit mode; stored by the next save). Needs permission 15.
void clearPhoto(const db::Session &session, db::Dataset &pers);

// Sets Nacionalidad of every row of the list editor, saving each with the
// list editor's rules; all rows or none. Returns the number of rows.
int setNationalityBatch(db::Dataset &persList, const QString &answer);

} // namespace nomivar::personnel
