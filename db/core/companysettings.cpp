#include "db/core/companysettings.h"
#include "db/core/connection.h"

namespace nomivar::db {

std::unique_ptr<Dataset> makeCompanyDataset(Session &session)
{
    auto ds = std::make_unique<Dataset>(session.db(), QStringLiteral("select * from datos"));
    ds->setTable(QStringLiteral("datos"), QStringLiteral("CODEMPRESA"),
                 {QStringLiteral("CODEMPRESA"), QStringLiteral("RazonSocial"), QStringLiteral("NombrePatrono"),
                  QStringLiteral("Direccion"), QStringLiteral("Telefonos"), QStringLiteral("ApPostal"),
                  QStringLiteral("DireccionPatrono"), QStringLiteral("NumeroPatronal"),
                  QStringLiteral("NumeroLineasLibroSalarios"), QStringLiteral("FechaInicialLibroSalarios"),
                  QStringLiteral("AltoLineaLibroSalarios"), QStringLiteral("nit")});
    ds->hooks().afterInsert = [](Dataset &d) { d.setValue(QStringLiteral("AltoLineaLibroSalarios"), 30); };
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

} // namespace nomivar::db
