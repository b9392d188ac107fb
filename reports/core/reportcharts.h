#pragma once
#include "reports/core/reportdata.h"
#include "reports/core/reportengine.h"

#include <QImage>

namespace nomivar::reports {

// Reads one <meta name="grafico" content="..."> text: "key=value" pairs
// separated by ";" (nombre, tipo, datos, etiqueta, valores, series, titulo,
// ancho, alto). Throws RuleError naming what is wrong.
ReportChart parseChart(const QString &content);

// Paints the chart over `data` at `dotsPerUnit` image pixels per 1/96 inch.
// A dataset the data lacks gives an empty chart with its title.
QImage paintChart(const ReportChart &chart, const ReportData &data, double dotsPerUnit = 3.0);

} // namespace nomivar::reports
