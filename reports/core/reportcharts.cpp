/*
 * Turns a chart line from a report template into a chart description and draws that chart as an
 * image. parseChart reads semicolon-separated key=value pairs with Spanish keys, checks them and
 * throws RuleError with a Spanish message on anything it cannot use. paintChart takes the parsed
 * chart and the report data and draws, in order, the title, the legend, the value axis with round
 * steps, the category labels, and then bars or lines. It draws in units of 96 per inch, scaled by
 * dotsPerUnit, on a white image.
 */
#include "reports/core/reportcharts.h"
#include "base/core/errors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace nomivar::reports {

namespace {

// Series take colours by index modulo the list size, so a seventh series reuses the first colour.
const QList<QColor> &seriesColours()
{
    static const QList<QColor> c{QColor(0x2f, 0x5d, 0x8a), QColor(0xd9, 0x8c, 0x2b), QColor(0x4e, 0x9a, 0x57),
                                 QColor(0xa8, 0x3a, 0x3a), QColor(0x7b, 0x5e, 0xa7), QColor(0x6b, 0x6b, 0x6b)};
    return c;
}

// A round step for the value axis: 1, 2 or 5 times a power of ten.
double niceStep(double range, int ticks)
{
    if (range <= 0)
        return 1;
    // Example: range 730 over 5 ticks gives raw 146 and power 100; 146 fits under 2×100, so the
    // step is 200.
    const double raw = range / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString axisText(double v)
{
    // A fixed English locale keeps axis text the same on every system; for example, 1234 becomes
    // "1,234".
    static const QLocale c(QLocale::English, QLocale::UnitedStates);
    // Values of a million or more are shown in millions, with one decimal unless exact: 2500000
    // gives "2.5 M" and 3000000 gives "3 M".
    if (std::fabs(v) >= 1000000)
        return c.toString(v / 1000000, 'f', std::fmod(v, 1000000) == 0 ? 0 : 1) + QStringLiteral(" M");
    return c.toString(v, 'f', 0);
}

} // namespace

ReportChart parseChart(const QString &content)
{
    ReportChart c;
    // Empty pieces between semicolons are ignored. A later repeat of a key overwrites the earlier
    // one.
    for (const QString &pair : content.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // With no '=', eq is -1, so the whole piece becomes the key and the value is empty. Keys
        // match regardless of case.
        const QString key = pair.left(eq).trimmed().toLower();
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
        auto list = [&] {
            QStringList l;
            for (const QString &s : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                l << s.trimmed();
            return l;
        };
        if (key == QLatin1String("nombre"))
            c.name = value;
        else if (key == QLatin1String("tipo"))
            c.type = value.toLower();
        else if (key == QLatin1String("datos"))
            c.dataset = value;
        else if (key == QLatin1String("etiqueta"))
            c.labelField = value;
        else if (key == QLatin1String("valores"))
            c.valueFields = list();
        else if (key == QLatin1String("series"))
            c.seriesNames = list();
        else if (key == QLatin1String("titulo"))
            c.title = value;
        else if (key == QLatin1String("ancho") || key == QLatin1String("alto")) {
            bool ok = false;
            const double mm = value.toDouble(&ok);
            // Width and height are in millimetres and must lie between 20 and 400; anything else,
            // including text that is not a number, is rejected.
            if (!ok || mm < 20 || mm > 400)
                throw RuleError(QStringLiteral("El gráfico de la plantilla tiene un %1 que no se entiende: \"%2\"").arg(key, value));
            (key == QLatin1String("ancho") ? c.widthMm : c.heightMm) = mm;
        } else
            throw RuleError(QStringLiteral("El gráfico de la plantilla tiene un dato que no se conoce: \"%1\"").arg(key));
    }
    // These four are required; every other key may be absent.
    if (c.name.isEmpty() || c.dataset.isEmpty() || c.labelField.isEmpty() || c.valueFields.isEmpty())
        throw RuleError(QStringLiteral("El gráfico de la plantilla debe indicar nombre, datos, etiqueta y valores: \"%1\"").arg(content));
    if (c.type.isEmpty())
        c.type = QStringLiteral("barras");
    if (c.type != QLatin1String("barras") && c.type != QLatin1String("lineas"))
        throw RuleError(QStringLiteral("El gráfico de la plantilla tiene un tipo que no se conoce: \"%1\" (barras o lineas)").arg(c.type));
    return c;
}

QImage paintChart(const ReportChart &chart, const ReportData &data, double dotsPerUnit)
{
    // Millimetres become 96-dpi units. A 100 mm width is about 378 units, which is about 756
    // pixels at dotsPerUnit 2.
    const double unitsPerMm = 96.0 / 25.4;
    const QSizeF size(chart.widthMm * unitsPerMm, chart.heightMm * unitsPerMm);
    QImage image((size * dotsPerUnit).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // After this scale, all drawing below uses units, and dotsPerUnit only sets the image's
    // sharpness.
    p.scale(dotsPerUnit, dotsPerUnit);
    // Text sizes in points at 96 units per inch.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    QFont small = font;
    small.setPixelSize(9);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(font);

    QRectF area(QPointF(0, 0), size);
    if (!chart.title.isEmpty()) {
        p.setFont(bold);
        const double h = QFontMetricsF(bold).height() + 4;
        p.drawText(QRectF(0, 0, size.width(), h), Qt::AlignCenter, chart.title);
        // The title takes its height off the top of the drawing area.
        area.setTop(h);
    }

    const ReportDataset *ds = data.dataset(chart.dataset);
    QStringList labels;
    QList<QList<double>> series;   // per value field, per row
    for (int s = 0; s < chart.valueFields.size(); ++s)
        series << QList<double>();
    // An unknown dataset leaves every series empty, so only the axes and legend are drawn.
    if (ds) {
        for (int r = 0; r < ds->rows.size(); ++r) {
            labels << ds->value(r, chart.labelField).toString();
            // Each row adds one value to every series, so all series have as many entries as there
            // are labels.
            for (int s = 0; s < chart.valueFields.size(); ++s)
                series[s] << ds->value(r, chart.valueFields.at(s)).toDouble();
        }
    }

    // Legend at the bottom.
    p.setFont(small);
    const QFontMetricsF fm(small);
    const double legendH = fm.height() + 6;
    double x = area.left() + 40;
    for (int s = 0; s < series.size(); ++s) {
        // When seriesNames is shorter than valueFields, the legend shows the field name instead.
        const QString name = chart.seriesNames.value(s, chart.valueFields.at(s));
        const QColor colour = seriesColours().at(s % seriesColours().size());
        p.fillRect(QRectF(x, area.bottom() - legendH + 3, 10, 8), colour);
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 14, area.bottom() - legendH + 3 + fm.ascent() - 1), name);
        x += 24 + fm.horizontalAdvance(name);
    }
    // The legend's strip is removed from the bottom of the area before the plot is laid out.
    area.setBottom(area.bottom() - legendH);

    // Both limits start at zero, so the axis always includes zero; all-positive data gets a bottom
    // of 0.
    double maxV = 0, minV = 0;
    for (const QList<double> &s : series)
        for (double v : s) {
            maxV = std::max(maxV, v);
            minV = std::min(minV, v);
        }
    const double step = niceStep(maxV - minV, 5);
    // Example: max 730 and min -120 give step 200, top 800 and bottom -200. All-zero data gets top
    // = step, so top - bottom is never zero in yOf.
    const double top = std::ceil(maxV / step) * step + (maxV == 0 && minV == 0 ? step : 0);
    const double bottom = std::floor(minV / step) * step;

    const double labelH = fm.height() + 4;
    double axisW = 0;
    // The half-step tolerance lets accumulated floating-point error still reach the top tick.
    for (double v = bottom; v <= top + step / 2; v += step)
        axisW = std::max(axisW, fm.horizontalAdvance(axisText(v)));
    // The plot leaves room on the left for the widest axis label and below for the category
    // labels.
    const QRectF plot(area.left() + axisW + 6, area.top() + 4, area.width() - axisW - 10, area.height() - labelH - 6);
    // Maps a value linearly so that bottom lands on the plot's lower edge and top lands on its
    // upper edge.
    auto yOf = [&](double v) { return plot.bottom() - (v - bottom) / (top - bottom) * plot.height(); };

    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.5));
    for (double v = bottom; v <= top + step / 2; v += step) {
        const double y = yOf(v);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // save/restore brings back the grey grid pen for the next gridline.
        p.save();
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y - fm.height() / 2, axisW, fm.height()), Qt::AlignRight | Qt::AlignVCenter, axisText(v));
        p.restore();
    }
    p.setPen(QPen(Qt::black, 0.8));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    const int n = int(labels.size());
    if (n > 0) {
        // Each category gets an equal slot of the plot width.
        const double slot = plot.width() / n;
        for (int i = 0; i < n; ++i) {
            const QRectF labelRect(plot.left() + i * slot, plot.bottom() + 2, slot, labelH);
            p.setPen(Qt::black);
            p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(labels.at(i), Qt::ElideRight, slot - 2));
        }
        if (chart.type == QLatin1String("barras")) {
            // The bar group fills 75% of the slot and is centred in it; each bar takes 90% of its
            // share, which leaves gaps between series.
            const double groupW = slot * 0.75;
            const double barW = groupW / std::max<qsizetype>(1, series.size());
            for (int s = 0; s < series.size(); ++s)
                for (int i = 0; i < n; ++i) {
                    const double v = series[s][i];
                    const double x0 = plot.left() + i * slot + (slot - groupW) / 2 + s * barW;
                    // Bars run from zero to the value, so negative values hang below the zero
                    // line.
                    const QRectF bar(QPointF(x0, yOf(std::max(v, 0.0))), QPointF(x0 + barW * 0.9, yOf(std::min(v, 0.0))));
                    p.fillRect(bar, seriesColours().at(s % seriesColours().size()));
                }
        } else {
            for (int s = 0; s < series.size(); ++s) {
                const QColor colour = seriesColours().at(s % seriesColours().size());
                QPainterPath path;
                for (int i = 0; i < n; ++i) {
                    // Points sit at the centre of their slot, so they line up with the labels.
                    const QPointF pt(plot.left() + (i + 0.5) * slot, yOf(series[s][i]));
                    i == 0 ? path.moveTo(pt) : path.lineTo(pt);
                }
                p.setPen(QPen(colour, 1.6));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                // The markers are filled in the series colour.
                p.setBrush(colour);
                for (int i = 0; i < n; ++i)
                    p.drawEllipse(QPointF(plot.left() + (i + 0.5) * slot, yOf(series[s][i])), 2.2, 2.2);
            }
        }
    }
    // The painter is ended before the image is returned.
    p.end();
    return image;
}

} // namespace nomivar::reports
