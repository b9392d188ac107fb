#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QList>
#include <QString>
#include <memory>

// Departments (deptos) and positions (pts): the shared lists with their
// rules, the moves of employees between them and their display order.
// Refusals throw RuleError with the operator's message. Datasets keep a
// pointer to `session`, which must outlive them.

namespace nomivar::personnel {

enum class OrgKind { Department, Position };

namespace msg {
inline QString blankDepartment() { return QStringLiteral("No puede dejar en blanco el nombre del departamento ..."); }
inline QString departmentInUse()
{
    return QStringLiteral("Imposible eliminar un departamento que tiene personal asignado.   Primero traslade al personal a otro "
                          "departamento  y luego elimine el departamento");
}
inline QString blankPosition() { return QStringLiteral("No puede dejar en blando el nombre del puesto ..."); }
inline QString positionInUse()
{
    return QStringLiteral("Imposible eliminar un puesto que tiene personal asignado.   Primero traslade al personal a otro puesto  y "
                          "luego elimine el puesto");
}
inline QString nothingSelected() { return QStringLiteral("No ha seleccionado ningún puesto todavía ..."); }
} // namespace msg

// Order given to a new department or position: after every ordered one.
inline constexpr int kNewEntryOrder = 999;

// All departments ordered by orden, then Departamento. Inserting, editing
// and deleting need permission 18; a blank name is refused (the name is
// stored as typed); a department with employees cannot be deleted.
std::unique_ptr<db::Dataset> makeDeptos(const db::Session &session);

// All positions ordered by Orden, then Puesto. Inserting, editing and
// deleting need permission 3; the name is stored trimmed and may not be
// blank; a position with employees cannot be deleted.
std::unique_ptr<db::Dataset> makePts(const db::Session &session);

// Adds a department or position through the shared list's rules and
// returns its id.
int addDepartment(const db::Session &session, const QString &name);
int addPosition(const db::Session &session, const QString &name);

// Employees of one department (:DEPTOID) or position (:PTOID), employees
// who left first, then by name; an employee whose position is missing is
// still listed, so it can be moved. Read only.
std::unique_ptr<db::Dataset> makeUnitEmployees(const db::Session &session, OrgKind kind);

// Pickers: every department or position with the number of its employees
// (field Empleados), ordered by name.
std::unique_ptr<db::Dataset> makeUnitPicker(const db::Session &session, OrgKind kind);

// Moves the employees to the department or position `targetId`, one update
// per employee and no other rule; all of them or none. Needs the unit's
// permission (18 or 3). Returns the number of employees moved.
int moveEmployees(const db::Session &session, OrgKind kind, const QList<int> &codemps, int targetId);

// An entry of the reorder dialogs.
struct OrderEntry
{
    int id = 0;
    QString name;
    // "007 - VENTAS": the id with at least three digits, then the name.
    QString text() const;
};

// Every entry in the current order (order column, then name).
QList<OrderEntry> orderEntries(const QSqlDatabase &db, OrgKind kind);

// "Subir" (delta -1) and "Bajar" (delta +1): swaps the entry at `row` with
// its neighbour and returns the entry's new row; at either end nothing
// moves. A row below 0 (nothing selected) is refused.
int moveEntry(QList<OrderEntry> &entries, int row, int delta);

// Stores each entry's position (0, 1, 2, ...) as its order, addressing the
// row by the entry's id; all or nothing. Needs the unit's permission.
void storeOrder(const db::Session &session, OrgKind kind, const QList<OrderEntry> &entries);

} // namespace nomivar::personnel
