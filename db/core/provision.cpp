#include "db/core/provision.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "db/core/resources.h"
#include "db/core/sqlscript.h"

#include <QDate>
#include <QFile>
#include <QUuid>

namespace nomivar::db {

namespace {

// Written first and removed last by a creation run.
const QString kCreationMark = QStringLiteral("creacion_en_curso");

QString resourceText(const QString &path)
{
    ensureResources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Falta el recurso %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

} // namespace

void createDatabaseIfMissing(const ConnectionParams &server, const QString &name)
{
    const QString quoted = checkedIdentifier(name);
    ConnectionParams p = server;
    p.database.clear();
    const QString conn = QStringLiteral("nomivar-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = openConnection(p, conn);
        try {
            exec(db, QStringLiteral("create database if not exists %1 character set utf8mb4").arg(quoted));
        } catch (...) {
            db = QSqlDatabase();
            closeConnection(conn);
            throw;
        }
    }
    closeConnection(conn);
}

int tableCount(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select count(*) from information_schema.tables where table_schema = database()")).toInt();
}

void createBaseTables(const QSqlDatabase &db)
{
    for (const QString &statement : splitScript(resourceText(QStringLiteral(":/db/base.sql"))))
        exec(db, statement);
}

void installFunctions(const QSqlDatabase &db)
{
    for (const QString &statement : splitScript(resourceText(QStringLiteral(":/db/f_crear_persona.sql"))))
        exec(db, statement);
}

UpgradeResult provisionSchema(const QSqlDatabase &db, const ConnectionParams &params, const UpgradeCallbacks &callbacks)
{
    const int marks = scalar(db, QStringLiteral("select count(*) from information_schema.tables where table_schema = database()"
                                                " and table_name = ?"),
                             {kCreationMark})
                          .toInt();
    if (tableCount(db) > marks)
        throw RuleError(QStringLiteral("La base de datos \"%1\" ya contiene tablas; no se creó nada.").arg(params.database));
    createBaseTables(db);
    UpgradeResult r = runUpgrades(db, params, callbacks);
    if (!r.connected)
        throw DbError(QStringLiteral("No se pudo abrir la conexión para actualizar la base de datos."));
    installFunctions(db);
    // The roles made by the upgrades may now be given the function.
    if (r.applied.contains(40)) {
        exec(db, QStringLiteral("call roles_instalar()"));
        // It leaves the roles as upgrade 40 lists them: the tables of later
        // upgrades get their rights again.
        if (r.applied.contains(43))
            exec(db, QStringLiteral("call prestamos_vacaciones_conceder()"));
        if (r.applied.contains(45))
            exec(db, QStringLiteral("call vacaciones_pagos_conceder()"));
    }
    return r;
}

void beginCreation(const QSqlDatabase &db, const QString &name)
{
    if (tableCount(db) > 0) {
        const bool unfinished = scalar(db, QStringLiteral("select count(*) from information_schema.tables where table_schema = database()"
                                                          " and table_name = ?"),
                                       {kCreationMark})
                                    .toInt()
                                > 0;
        if (!unfinished)
            throw RuleError(QStringLiteral("La base de datos \"%1\" ya contiene tablas; no se creó nada.").arg(name));
        // What an interrupted run left is dropped; nobody could log in to it.
        QSqlQuery q = exec(db, QStringLiteral("select table_name, table_type from information_schema.tables where table_schema = database()"));
        QList<std::pair<QString, bool>> objects;
        while (q.next())
            objects.append({q.value(0).toString(), q.value(1).toString() == u"VIEW"});
        for (const auto &[table, view] : objects)
            exec(db, QStringLiteral("drop %1 if exists %2").arg(view ? QStringLiteral("view") : QStringLiteral("table"), checkedIdentifier(table)));
    }
    exec(db, QStringLiteral("create table %1 (iniciada datetime not null, primary key (iniciada))").arg(kCreationMark));
}

void finishCreation(const QSqlDatabase &db)
{
    exec(db, QStringLiteral("drop table if exists %1").arg(kCreationMark));
}

void createDemoData(const QSqlDatabase &db)
{
    Transaction tx(db);
    exec(db, QStringLiteral("insert into datos (RazonSocial, NombrePatrono, Direccion, Telefonos, ApPostal, DireccionPatrono, "
                            "NumeroPatronal, NumeroLineasLibroSalarios, FechaInicialLibroSalarios, AltoLineaLibroSalarios, nit) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("Comercializadora Los Volcanes, S.A."), QStringLiteral("María Fernanda Castillo Ajú"),
          QStringLiteral("6a. Avenida 12-34, Zona 1, Ciudad de Guatemala"), QStringLiteral("2232-4455"), 1010,
          QStringLiteral("6a. Avenida 12-34, Zona 1, Ciudad de Guatemala"), 123456, 30, QDateTime(QDate(2024, 1, 1), QTime()), 30,
          QStringLiteral("1234567-8")});

    const QStringList depts{QStringLiteral("ADMINISTRACION"), QStringLiteral("VENTAS"), QStringLiteral("BODEGA")};
    const QStringList codes{QStringLiteral("ADM"), QStringLiteral("VEN"), QStringLiteral("BOD")};
    QList<int> deptIds;
    for (int i = 0; i < depts.size(); ++i)
        deptIds << exec(db, QStringLiteral("insert into deptos (Departamento, CodRef, Dias_Habiles, orden) values (?, ?, 15, ?)"),
                        {depts[i], codes[i], i + 1}).lastInsertId().toInt();

    const QStringList positions{QStringLiteral("GERENTE GENERAL"), QStringLiteral("CONTADOR"), QStringLiteral("VENDEDOR"),
                                QStringLiteral("BODEGUERO"), QStringLiteral("SECRETARIA")};
    QList<int> posIds;
    for (int i = 0; i < positions.size(); ++i)
        posIds << exec(db, QStringLiteral("insert into pts (Puesto, Orden) values (?, ?)"), {positions[i], i + 1}).lastInsertId().toInt();

    struct Emp { const char *apellido; const char *nombre; int dept; int pos; double sueldo; const char *genero; };
    static const Emp emps[] = {
        {"Castillo Ajú", "María Fernanda", 0, 0, 12000, "F"},
        {"Pérez López", "Juan Carlos", 0, 1, 7500, "M"},
        {"García Méndez", "Ana Lucía", 0, 4, 4200, "F"},
        {"Xol Caal", "Pedro Antonio", 1, 2, 3900, "M"},
        {"Morales Chávez", "Sofía Isabel", 1, 2, 3900, "F"},
        {"Ramírez Ortiz", "Luis Fernando", 1, 2, 4100, "M"},
        {"Tzul Batz", "Rosa Amalia", 1, 2, 3800, "F"},
        {"Hernández Juárez", "José Miguel", 1, 2, 4000, "M"},
        {"López de León", "Carmen Elena", 1, 2, 3850, "F"},
        {"Coyoy Ixcoy", "Marco Tulio", 1, 2, 3950, "M"},
        {"Gómez Barrios", "Diego Alejandro", 2, 3, 3700, "M"},
        {"Sic Tum", "Francisco Javier", 2, 3, 3650, "M"},
        {"Rodríguez Monzón", "Ericka Paola", 2, 3, 3700, "F"},
        {"Ajanel Quiché", "Manuel de Jesús", 2, 3, 3600, "M"},
        {"Velásquez Orellana", "Gabriela Beatriz", 2, 3, 3650, "F"},
        {"Chocooj Pop", "Oscar Rolando", 2, 3, 3600, "M"},
        {"Fuentes Aguilar", "Claudia Marisol", 0, 4, 4300, "F"},
        {"Mazariegos Ruiz", "Edgar Estuardo", 1, 2, 4050, "M"},
        {"Cabrera Sontay", "Brenda Yesenia", 2, 3, 3700, "F"},
        {"Son Tuy", "Rigoberto", 2, 3, 3650, "M"},
    };
    int n = 0;
    for (const Emp &e : emps) {
        ++n;
        const QString apellido = QString::fromUtf8(e.apellido);
        const QString nombre = QString::fromUtf8(e.nombre);
        exec(db, QStringLiteral("insert into pers (CODREF, nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, "
                                "DescLey, otBonificacion, caja_ahorro, PerBase, PerTrab, Laborando, NoCuenta, codmarcaje, Genero, "
                                "Nacionalidad, FechaIngreso, fechaNacimiento, EstadoCivil, folio, codcategoria) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?, 250, 0, 0, 0, 30, 30, 1, ?, ?, ?, 'GUATEMALTECA', ?, ?, ?, ?, 3)"),
             {QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0')), apellido + QStringLiteral(", ") + nombre, nombre, apellido,
              deptIds[e.dept], posIds[e.pos], posIds[e.pos == 0 ? 0 : (e.dept == 0 ? 0 : 1)], e.sueldo,
              QStringLiteral("30%1").arg(100000 + n * 37, 7, 10, QLatin1Char('0')), 1000 + n, QString::fromLatin1(e.genero),
              QDateTime(QDate(2018 + n % 6, 1 + n % 12, 1 + n % 27), QTime()),
              QDateTime(QDate(1975 + n, 1 + (n * 5) % 12, 1 + (n * 3) % 27), QTime()),
              n % 3 == 0 ? QStringLiteral("CASADO") : QStringLiteral("SOLTERO"), n});
    }
    tx.commit();
}

} // namespace nomivar::db
