#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QString>
#include <memory>

// Records kept beside an employee: the personnel categories, the duties and
// the subordinates. Refusals throw RuleError with the operator's message.
// Datasets keep a pointer to `session`, which must outlive them.

namespace nomivar::personnel {

namespace msg {
inline QString categoryZero() { return QStringLiteral("No es posible modificar la categoría \"0\""); }
inline QString categoryInUse()
{
    return QStringLiteral("Imposible eliminar una categoría que tiene personal asignado.   Primero traslade al personal a otra "
                          "categoría  y luego elimine la categoría");
}
} // namespace msg

// All categories ordered by code; the code is typed, not generated.
// Category 0 cannot enter edit mode, be saved or be deleted; a category
// that employees use cannot be deleted (the database would delete those
// employees with it). No permission is needed.
std::unique_ptr<db::Dataset> makePerscat(const db::Session &session);

// Duties of the employee :CODEMP, in the order they were added. Inserting,
// editing and deleting need permission 15; a new duty belongs to :CODEMP;
// the duty is stored in capitals.
std::unique_ptr<db::Dataset> makeAtri(const db::Session &session);

// Subordinates of the employee :CODEMPID. Inserting, editing and deleting
// need permission 15; a new row has CODEMP 0 and CODEMPID = :CODEMPID.
std::unique_ptr<db::Dataset> makeSuCar(const db::Session &session);

} // namespace nomivar::personnel
