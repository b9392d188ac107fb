#include "db/core/companysettings.h"
#include "db/core/connection.h"

#include <algorithm>

namespace nomivar::db {

std::unique_ptr<Dataset> makeCompanyDataset(Session &session)
{
    auto ds = std::make_unique<Dataset>(session.db(), QStringLiteral("select * from datos"));
    ds->setTable(QStringLiteral("datos"), QStringLiteral("CODEMPRESA"),
                 {QStringLiteral("CODEMPRESA"), QStringLiteral("RazonSocial"), QStringLiteral("NombrePatrono"),
                  QStringLiteral("Direccion"), QStringLiteral("Telefonos"), QStringLiteral("ApPostal"),
                  QStringLiteral("DireccionPatrono"), QStringLiteral("NumeroPatronal"),
                  QStringLiteral("NumeroLineasLibroSalarios"), QStringLiteral("FechaInicialLibroSalarios"),
                  QStringLiteral("AltoLineaLibroSalarios"), QStringLiteral("nit"), QStringLiteral("Circunscripcion"),
                  QStringLiteral("ActividadEconomica")});
    ds->hooks().afterInsert = [](Dataset &d) {
        d.setValue(QStringLiteral("AltoLineaLibroSalarios"), 30);
        d.setValue(QStringLiteral("Circunscripcion"), QStringLiteral("CE1"));
        d.setValue(QStringLiteral("ActividadEconomica"), QStringLiteral("NO AGRICOLA"));
    };
    return ds;
}

std::unique_ptr<Dataset> makeFormatsDataset(Session &session)
{
    auto ds = std::make_unique<Dataset>(session.db(), QStringLiteral("select * from formatosvarios order by ID"));
    ds->setTable(QStringLiteral("formatosvarios"), QStringLiteral("ID"),
                 {QStringLiteral("ID"), QStringLiteral("Descripcion"), QStringLiteral("Contenido"), QStringLiteral("Filtro"),
                  QStringLiteral("Tipo"), QStringLiteral("Mayusculas"), QStringLiteral("Campos")},
                 false);
    Session *s = &session;
    ds->hooks().afterInsert = [s](Dataset &d) { d.setValue(QStringLiteral("Filtro"), s->iFiltro); };
    return ds;
}

std::unique_ptr<Dataset> makeLocationsDataset(Session &session)
{
    return std::make_unique<Dataset>(session.db(), QStringLiteral("select * from configuraciones order by ID"));
}

QString location(const Session &session, const QString &id)
{
    return scalar(session.db(), QStringLiteral("select Ubicacion from configuraciones where ID = ?"), {id}).toString();
}

const QList<QPair<QString, QString>> &wageZones()
{
    static const QList<QPair<QString, QString>> zones{
        {QStringLiteral("CE1"), QStringLiteral("CE1 - Departamento de Guatemala")},
        {QStringLiteral("CE2"), QStringLiteral("CE2 - Resto del país")}};
    return zones;
}

const QList<QPair<QString, QString>> &wageActivities()
{
    static const QList<QPair<QString, QString>> activities{
        {QStringLiteral("AGRICOLA"), QStringLiteral("Agrícola")},
        {QStringLiteral("NO AGRICOLA"), QStringLiteral("No agrícola")},
        {QStringLiteral("MAQUILA"), QStringLiteral("Exportadora y de maquila")}};
    return activities;
}

namespace {
QString captionOf(const QList<QPair<QString, QString>> &list, const QString &code)
{
    for (const auto &[c, caption] : list)
        if (c == code)
            return caption;
    return code;
}
} // namespace

QString wageZoneCaption(const QString &code)
{
    return captionOf(wageZones(), code);
}

bool isWageCode(const QList<QPair<QString, QString>> &codes, const QString &code)
{
    return std::any_of(codes.begin(), codes.end(), [&code](const auto &entry) { return entry.first == code; });
}

QString wageActivityCaption(const QString &code)
{
    return captionOf(wageActivities(), code);
}

} // namespace nomivar::db
