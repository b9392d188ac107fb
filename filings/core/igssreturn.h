#pragma once
#include "db/core/session.h"

#include <QDate>
#include <QList>
#include <QString>

// The IGSS monthly return: the electronic return (a text file of
// pipe-separated fields in sections) and the figures of the printed
// contributions report ("cuotas_igss"), both from the stored payroll lines
// of the month, so their totals are the
// payrolls' quotas to the cent. The return for a month is due on the 20th
// of the next (Reglamento de recaudación del IGSS).

namespace nomivar::filings {

struct IgssEmployer
{
    QString version;       // layout version of the file (setting IGSS_VERSION_ARCHIVO)
    QString numeroPatronal; // datos.NumeroPatronal
    QString nombre;        // datos.RazonSocial, else NombrePatrono
    QString nit;
    QString direccion;
    QString telefonos;
};

// One employee's month: the quota base and the quotas of all the month's
// payroll lines, with their cent corrections.
struct IgssEmployeeMonth
{
    int codemp = 0;
    QString numeroIGSS;
    QString nombres;       // "APELLIDOS, NOMBRES"
    QString primerNombre, segundoNombre, primerApellido, segundoApellido;
    QString nit;
    QDate alta;            // hiring date when it falls in the month
    QDate baja;            // end date when it falls in the month
    double base = 0.0;     // ordinary + overtime + what the switches add
    double laboral = 0.0;  // oLab + aLab
    double patronal = 0.0; // Igss + aPat
    double irtra = 0.0;    // Irtra + aIrtra
    double intecap = 0.0;  // Intecap + aIntecap
    int dias = 0;          // days worked (PerTrab of the lines, at most 30)
};

struct IgssMonth
{
    int year = 0, month = 0;
    IgssEmployer employer;
    QList<IgssEmployeeMonth> employees; // by name
    QList<int> payrolls;   // IDPLA of the payrolls counted
    double base() const;
    double laboral() const;
    double patronal() const;
    double irtra() const;
    double intecap() const;
};

// Splits "PEREZ LOPEZ" / "JUAN CARLOS" into first and second words (the
// second takes the rest).
std::pair<QString, QString> splitTwo(const QString &words);

// The month's figures from every payroll dated in it that bears employee
// IGSS (bonus payrolls bear none). Needs permission 7 (payrolls, read only). Refuses a month
// without such payrolls.
IgssMonth readIgssMonth(const db::Session &session, int year, int month);

// The electronic return as text (CRLF line ends).
QString igssReturnText(const IgssMonth &m, const QDate &generated);

// The due date of the return of `year`/`month`: the 20th of the next month,
// moved to Monday when it falls on a weekend (holidays are not known).
QDate igssDueDate(int year, int month);

} // namespace nomivar::filings
