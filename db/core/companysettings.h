#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QList>
#include <QPair>
#include <memory>

namespace nomivar::db {

// The employer row ("select * from datos"). A new row starts with a
// salary-book line height of 30.
std::unique_ptr<Dataset> makeCompanyDataset(Session &session);

// Document formats ordered by ID. A new row takes its group (Filtro) from
// the session's iFiltro at the moment it is started.
std::unique_ptr<Dataset> makeFormatsDataset(Session &session);

// Named locations ordered by ID (read only for the system).
std::unique_ptr<Dataset> makeLocationsDataset(Session &session);

// Value of a configuraciones entry, empty when missing.
QString location(const Session &session, const QString &id);

// The economic zones of the minimum wage (since 2023): "CE1" is the
// departamento de Guatemala, "CE2" the rest of the country. Code, caption.
const QList<QPair<QString, QString>> &wageZones();
// The activities the minimum wage distinguishes: "AGRICOLA", "NO AGRICOLA",
// "MAQUILA" (exportadora y de maquila). Code, caption.
const QList<QPair<QString, QString>> &wageActivities();
// Whether `code` is one of `codes` (wageZones() or wageActivities()).
bool isWageCode(const QList<QPair<QString, QString>> &codes, const QString &code);
// Caption of a zone or activity code; the code itself when unknown.
QString wageZoneCaption(const QString &code);
QString wageActivityCaption(const QString &code);

} // namespace nomivar::db
