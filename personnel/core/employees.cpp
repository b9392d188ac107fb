#include "personnel/core/employees.h"
#include "db/core/connection.h"
#include "base/core/bounds.h"
#include "base/core/errors.h"
#include "base/core/mail.h"
#include "db/core/companysettings.h"
#include "personnel/core/minimumwage.h"

#include <QDateTime>
#include <QSqlQuery>
#include <cmath>

namespace nomivar::personnel {

namespace {

constexpr int kPermEmployee = 15;

const QString kPersSelect = QStringLiteral(
    "select p.*, t.Puesto as bPuesto, tj.Puesto as bPtsJefe, d.Departamento as bDepto, c.categoria"
    " from pers p"
    " left join pts t on t.PTOID = p.PUESTO"
    " left join pts tj on tj.PTOID = p.PUESTOJEFE"
    " left join deptos d on d.DEPTOID = p.DEPTO"
    " join pers_categorias c on c.codcategoria = p.codcategoria"
    " where p.CODEMP = :CODEMP");

const QString kPersListSelect = QStringLiteral(
    "select p.*, t.Puesto, d.Departamento, c.categoria"
    " from pers p"
    " left join pts t on t.PTOID = p.PUESTO"
    " left join deptos d on d.DEPTOID = p.DEPTO"
    " left join pers_categorias c on c.codcategoria = p.codcategoria"
    " where p.Laborando = :Laborando"
    " order by p.apellido, p.nombre, p.CODEMP");

const QString kPersSearchSelect = QStringLiteral(
    "select p.CODEMP, p.CODREF, c.categoria, if(p.Laborando = 1, 'ACTIVO', 'RETIRADO') as slaborando, p.nombres,"
    " p.telefonos, p.NIT, t.Puesto, d.Departamento, p.ESTADO, p.CedulaVecindad, p.NumeroIGSS, p.NoCedulaDoc,"
    " p.EstadoCivil, p.Profesion, p.Sueldos, p.NoCuenta, p.Genero, p.Nacionalidad, p.JornadaLaboral, p.CarnetIrtra,"
    " p.Laborando"
    " from pers p"
    " join pts t on t.PTOID = p.PUESTO"
    " join deptos d on d.DEPTOID = p.DEPTO"
    " join pers_categorias c on c.codcategoria = p.codcategoria"
    " where p.Laborando = :Laborando"
    " order by p.nombres");

bool zeroOrEmpty(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() || v.toInt() == 0;
}

QString trimmedField(db::Dataset &ds, const QString &field)
{
    const QString t = ds.value(field).toString().trimmed();
    ds.setValue(field, t);
    return t;
}

// Payroll lines point at the employee by code; deleting the employee would
// leave them without a name in every payroll. Runs in the delete's
// transaction with the employee row locked: a generation that is paying the
// employee holds a shared lock on the row, so the check waits for it and
// then sees its lines.
void refuseWhilePayrollLines(db::Dataset &ds)
{
    db::exec(ds.database(), QStringLiteral("select CODEMP from pers where CODEMP = ? for update"), {ds.value(QStringLiteral("CODEMP"))});
    const QVariant n = db::scalar(ds.database(), QStringLiteral("select count(*) from detpla where PERSONAL = ? lock in share mode"),
                                  {ds.value(QStringLiteral("CODEMP"))});
    if (n.toLongLong() > 0)
        throw RuleError(msg::hasPayrollLines());
    // What else belongs to his history stays with him: the employee is
    // marked as not working instead, and nothing is left without its owner.
    struct Holder
    {
        const char *table, *column, *what;
    };
    static const Holder holders[] = {{"regingresos", "CodEmp", "marcajes"},
                                     {"permisos", "CodPersonal", "permisos"},
                                     {"isr_proyeccion", "CODEMP", "datos de la proyección del ISR"},
                                     {"liquidaciones", "CODEMP", "liquidaciones"}};
    QStringList held;
    for (const Holder &h : holders) {
        const qlonglong count = db::scalar(ds.database(),
                                           QStringLiteral("select count(*) from %1 where %2 = ? lock in share mode")
                                               .arg(QLatin1StringView(h.table), QLatin1StringView(h.column)),
                                           {ds.value(QStringLiteral("CODEMP"))})
                                    .toLongLong();
        if (count > 0)
            held << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(h.what)).arg(count);
    }
    if (!held.isEmpty())
        throw RuleError(msg::hasHistory(held.join(QStringLiteral(", "))));
}

void calcEmployee(db::Dataset &ds)
{
    ds.setCalc(QStringLiteral("NomCompleto"), ds.value(QStringLiteral("nombres")).toString());
    const QVariant laborando = ds.value(QStringLiteral("Laborando"));
    ds.setCalc(QStringLiteral("cActivo"), !laborando.isNull() && laborando.toInt() == 1 ? QStringLiteral("Sí") : QStringLiteral("No"));
    ds.setCalc(QStringLiteral("Sexo_empleado"),
               ds.value(QStringLiteral("Genero")).toString() == u"M" ? QStringLiteral("Masculino") : QStringLiteral("Femenino"));
    ds.setCalc(QStringLiteral("edad"), ageInYears(ds.value(QStringLiteral("fechaNacimiento")).toDate(), QDate::currentDate()));
}

} // namespace

const QStringList &persColumns()
{
    static const QStringList cols{
        QStringLiteral("CODEMP"), QStringLiteral("CODREF"), QStringLiteral("nombres"), QStringLiteral("direccion"),
        QStringLiteral("telefonos"), QStringLiteral("NIT"), QStringLiteral("DEPTO"), QStringLiteral("PUESTO"),
        QStringLiteral("ESTADO"), QStringLiteral("PUESTOJEFE"), QStringLiteral("fechaNacimiento"), QStringLiteral("LugarNacimiento"),
        QStringLiteral("CedulaVecindad"), QStringLiteral("ExtensionCedula"), QStringLiteral("NumeroIGSS"), QStringLiteral("NoCedulaDoc"),
        QStringLiteral("EstadoCivil"), QStringLiteral("Profesion"), QStringLiteral("UltimoGrado"), QStringLiteral("FechaIngreso"),
        QStringLiteral("Sueldos"), QStringLiteral("NombreJefe"), QStringLiteral("Horario"), QStringLiteral("Observaciones"),
        QStringLiteral("FechaFin"), QStringLiteral("Laborando"), QStringLiteral("Titulos"), QStringLiteral("ExperienciaLaboral"),
        QStringLiteral("OtrosConocimientos"), QStringLiteral("Idiomas"), QStringLiteral("PaqCompu"), QStringLiteral("EquipoManeja"),
        QStringLiteral("PerTrab"), QStringLiteral("PerBase"), QStringLiteral("Bonificacion"), QStringLiteral("DescLey"),
        QStringLiteral("NoCuenta"), QStringLiteral("Foto"), QStringLiteral("FechaContrato"), QStringLiteral("Genero"),
        QStringLiteral("Nacionalidad"), QStringLiteral("Funciones"), QStringLiteral("JornadaLaboral"), QStringLiteral("CarnetIrtra"),
        QStringLiteral("nombre"), QStringLiteral("apellido"), QStringLiteral("otBonificacion"), QStringLiteral("caja_ahorro"),
        QStringLiteral("codmarcaje"), QStringLiteral("folio"), QStringLiteral("hora_entrada"), QStringLiteral("hora_salida"),
        QStringLiteral("codcategoria"), QStringLiteral("Circunscripcion"), QStringLiteral("ActividadEconomica"), QStringLiteral("email")};
    return cols;
}

QString composeNombres(const QString &apellido, const QString &nombre)
{
    return apellido + QStringLiteral(", ") + nombre;
}

QVariant ageInYears(const QDate &birth, const QDate &today)
{
    if (!birth.isValid() || !today.isValid())
        return {};
    const double days = std::abs(double(birth.daysTo(today)));
    return int(std::trunc(days / 365.25));
}

QString normalisedGenero(const QString &typed)
{
    return typed.toUpper() == u"F" ? QStringLiteral("F") : QStringLiteral("M");
}

QString photoFormat(const QByteArray &data)
{
    // "BM" alone starts plenty of texts; the size of the header that follows
    // the file header is one of the few a bitmap can have.
    if (data.startsWith("BM") && data.size() >= 18) {
        const auto b = [&](int i) { return quint32(quint8(data.at(i))); };
        const quint32 dib = b(14) | b(15) << 8 | b(16) << 16 | b(17) << 24;
        if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124)
            return QStringLiteral("BMP");
    }
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("PNG");
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPEG");
    return {};
}

namespace {

// What the payroll takes from the record: amounts it cannot hold or that
// make no sense below zero, and days outside a month, are refused here,
// before any payroll reads them.
void checkEmployeeAmounts(const db::Dataset &d)
{
    struct Amount
    {
        const char *column;
        const char *caption;
    };
    static const Amount amounts[] = {{"Sueldos", "Sueldo"},
                                     {"Bonificacion", "Bonificación incentivo"},
                                     {"otBonificacion", "Otras bonificaciones"},
                                     {"DescLey", "Descuentos de ley"},
                                     {"caja_ahorro", "Caja de ahorro"}};
    for (const Amount &a : amounts)
        bounds::require(bounds::money(d.value(QLatin1StringView(a.column)).toDouble(), QString::fromUtf8(a.caption)));
    bounds::require(bounds::baseDays(d.value(QStringLiteral("PerBase")).toDouble(), QStringLiteral("Período base"), true));
    bounds::require(bounds::days(d.value(QStringLiteral("PerTrab")).toDouble(), QStringLiteral("Período trabajado")));
}

// A clock code names one employee: the import matches punches by it, and a
// code shared by two would leave both without punches.
void checkClockCode(const QSqlDatabase &db, const db::Dataset &d)
{
    const int code = d.value(QStringLiteral("codmarcaje")).toInt();
    if (code == 0)
        return;
    QSqlQuery q = db::exec(db, QStringLiteral("select CODEMP, nombres from pers where codmarcaje = ? and CODEMP <> ? limit 1"),
                           {code, d.value(QStringLiteral("CODEMP")).toInt()});
    if (q.next())
        throw RuleError(QStringLiteral("El código de marcaje %1 ya es de %2 (código %3).")
                            .arg(code)
                            .arg(q.value(1).toString())
                            .arg(q.value(0).toInt()));
}

// The address the payroll receipts are mailed to: blank for none, else one
// address of the usual form.
void checkEmail(db::Dataset &d)
{
    const QString email = d.value(QStringLiteral("email")).toString().trimmed();
    if (email.isEmpty()) {
        d.setValue(QStringLiteral("email"), QVariant(QMetaType(QMetaType::QString)));
        return;
    }
    if (!mail::isValidAddress(email))
        throw RuleError(QStringLiteral("La dirección de correo \"%1\" no es válida: escriba una sola dirección, como nombre@empresa.com.").arg(email));
    d.setValue(QStringLiteral("email"), email);
}

} // namespace

std::unique_ptr<db::Dataset> makePers(const db::Session &session, const db::Dataset *deptos)
{
    auto ds = std::make_unique<db::Dataset>(session.db(), kPersSelect);
    ds->setTable(QStringLiteral("pers"), QStringLiteral("CODEMP"), persColumns());
    const db::Session *s = &session;
    auto &h = ds->hooks();
    h.beforeInsert = [s](db::Dataset &) { s->detPermiso(kPermEmployee); };
    h.beforeEdit = [s](db::Dataset &) { s->detPermiso(kPermEmployee); };
    h.afterInsert = [deptos](db::Dataset &d) {
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        d.setValue(QStringLiteral("ESTADO"), 0);
        d.setValue(QStringLiteral("PUESTOJEFE"), 0);
        d.setValue(QStringLiteral("Sueldos"), 0);
        d.setValue(QStringLiteral("Laborando"), 1);
        d.setValue(QStringLiteral("PerTrab"), 0);
        d.setValue(QStringLiteral("PerBase"), 0);
        d.setValue(QStringLiteral("Bonificacion"), 250);
        d.setValue(QStringLiteral("DescLey"), 0);
        d.setValue(QStringLiteral("caja_ahorro"), 0);
        d.setValue(QStringLiteral("codmarcaje"), 0);
        d.setValue(QStringLiteral("otBonificacion"), 0);
        d.setValue(QStringLiteral("fechaNacimiento"), today);
        d.setValue(QStringLiteral("FechaIngreso"), today);
        d.setValue(QStringLiteral("codcategoria"), 0);
        if (deptos && deptos->currentRow() >= 0)
            d.setValue(QStringLiteral("DEPTO"), deptos->value(QStringLiteral("DEPTOID")));
    };
    h.beforePost = [s](db::Dataset &d) {
        s->detPermiso(kPermEmployee);
        const QString nombre = trimmedField(d, QStringLiteral("nombre"));
        const QString apellido = trimmedField(d, QStringLiteral("apellido"));
        if (nombre.isEmpty() || apellido.isEmpty())
            throw RuleError(msg::blankNames());
        d.setValue(QStringLiteral("nombres"), composeNombres(apellido, nombre));
        if (zeroOrEmpty(d.value(QStringLiteral("PUESTO"))))
            throw RuleError(msg::noPosition());
        if (zeroOrEmpty(d.value(QStringLiteral("PUESTOJEFE"))))
            throw RuleError(msg::noBossPosition());
        if (zeroOrEmpty(d.value(QStringLiteral("DEPTO"))))
            throw RuleError(msg::noDepartment());
        // The workplace's zone and activity for the minimum wage: a known
        // code, or nothing for the company's.
        const auto wageCode = [&d](const QString &field, const QList<QPair<QString, QString>> &known, const QString &refusal) {
            const QString code = d.value(field).toString().trimmed().toUpper();
            if (code.isEmpty()) {
                d.setValue(field, QVariant(QMetaType(QMetaType::QString)));
                return;
            }
            if (!db::isWageCode(known, code))
                throw RuleError(refusal);
            d.setValue(field, code);
        };
        wageCode(QStringLiteral("Circunscripcion"), db::wageZones(), msg::minimumWageZone());
        wageCode(QStringLiteral("ActividadEconomica"), db::wageActivities(), msg::minimumWageActivity());
        checkEmployeeAmounts(d);
        checkClockCode(s->db(), d);
        checkEmail(d);
    };
    h.beforeDelete = [s](db::Dataset &d) {
        s->detPermiso(kPermEmployee);
        refuseWhilePayrollLines(d);
    };
    h.calcFields = calcEmployee;
    return ds;
}

std::unique_ptr<db::Dataset> makePersList(const db::Session &session, bool activeOnly)
{
    auto ds = std::make_unique<db::Dataset>(session.db(), kPersListSelect);
    ds->setTable(QStringLiteral("pers"), QStringLiteral("CODEMP"), persColumns());
    ds->setParam(QStringLiteral("Laborando"), activeOnly ? 1 : 0);
    auto &h = ds->hooks();
    h.beforeInsert = [](db::Dataset &) { throw RuleError(msg::noInsertHere()); };
    h.beforePost = [](db::Dataset &d) {
        const QString nombre = trimmedField(d, QStringLiteral("nombre"));
        const QString apellido = trimmedField(d, QStringLiteral("apellido"));
        if (nombre.isEmpty())
            throw RuleError(msg::blankFirstName());
        if (apellido.isEmpty())
            throw RuleError(msg::blankSurname());
        d.setValue(QStringLiteral("nombres"), composeNombres(apellido, nombre));
        d.setValue(QStringLiteral("Genero"), normalisedGenero(d.value(QStringLiteral("Genero")).toString()));
    };
    h.beforeDelete = refuseWhilePayrollLines;
    return ds;
}

std::unique_ptr<db::Dataset> makePersSearch(const db::Session &session, bool activeOnly)
{
    auto ds = std::make_unique<db::Dataset>(session.db(), kPersSearchSelect);
    ds->setParam(QStringLiteral("Laborando"), activeOnly ? 1 : 0);
    return ds;
}

int createEmployee(const db::Session &session)
{
    session.detPermiso(kPermEmployee);
    QSqlQuery q = db::exec(session.db(), QStringLiteral("select f_crear_persona() as icodigo"));
    if (!q.next())
        throw DbError(QStringLiteral("La función f_crear_persona no devolvió ningún código."));
    return q.value(0).toInt();
}

bool loadEmployee(db::Dataset &pers, int codemp)
{
    pers.setParam(QStringLiteral("CODEMP"), codemp);
    pers.open();
    return !pers.isEmpty();
}

void pickInto(db::Dataset &pers, PickTarget target, int id)
{
    if (!pers.isOpen() || pers.currentRow() < 0)
        return;
    static const QString columns[] = {QStringLiteral("PUESTO"), QStringLiteral("PUESTOJEFE"), QStringLiteral("DEPTO"),
                                      QStringLiteral("codcategoria")};
    pers.edit();
    pers.setValue(columns[int(target)], id);
    pers.post();
    pers.refresh();
}

void loadPhoto(const db::Session &session, db::Dataset &pers, const QByteArray &data)
{
    session.detPermiso(kPermEmployee);
    if (photoFormat(data).isEmpty())
        throw RuleError(msg::notAPicture());
    pers.edit();
    pers.setValue(QStringLiteral("Foto"), data);
}

void clearPhoto(const db::Session &session, db::Dataset &pers)
{
    session.detPermiso(kPermEmployee);
    pers.edit();
    pers.setValue(QStringLiteral("Foto"), QVariant(QMetaType::fromType<QByteArray>()));
}

int setNationalityBatch(db::Dataset &persList, const QString &answer)
{
    const QString text = answer.trimmed();
    if (text.isEmpty())
        throw RuleError(msg::blankNationality());
    if (!persList.isOpen() || persList.isEmpty())
        return 0;
    int saved = 0;
    try {
        db::Transaction tx(persList.database());
        persList.first();
        do {
            persList.edit();
            persList.setValue(QStringLiteral("Nacionalidad"), text);
            persList.post();
            ++saved;
        } while (persList.next());
        tx.commit();
    } catch (...) {
        // The transaction is rolled back by now; show what the server holds.
        persList.cancel();
        persList.refresh();
        throw;
    }
    persList.first();
    return saved;
}

} // namespace nomivar::personnel
