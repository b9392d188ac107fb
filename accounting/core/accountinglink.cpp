#include "accounting/core/accountinglink.h"
#include "base/core/errors.h"
#include "db/core/session.h"

#include <QSqlQuery>

namespace nomivar::accounting {

namespace {

QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

LinkSettings readLinkSettings(const QSqlDatabase &db)
{
    LinkSettings s;
    QSqlQuery q = db::exec(db, QStringLiteral("select shost, sdatabase, sport, suser, spassword, conectar from velmoro_cnn limit 1"));
    if (!q.next())
        return s;
    s.host = text(q.value(0));
    s.database = text(q.value(1));
    s.port = q.value(2).toInt();
    s.user = text(q.value(3));
    s.password = text(q.value(4));
    s.conectar = q.value(5).toInt();
    s.stored = true;
    return s;
}

void saveLinkSettings(const QSqlDatabase &db, LinkSettings &settings, const db::DbAccount &service)
{
    if (settings.port < 1 || settings.port > 65535)
        throw RuleError(QStringLiteral("El puerto del servidor contable debe estar entre 1 y 65535: %1").arg(settings.port));
    // The password of the service account stays in the deployment settings:
    // the table is readable by every operator.
    settings.user = service.user;
    settings.password.clear();
    const QVariantList values{settings.host, settings.database, settings.port, settings.user.isEmpty() ? QVariant() : QVariant(settings.user),
                              settings.conectar};
    db::Transaction tx(db);
    const bool exists = db::scalar(db, QStringLiteral("select count(*) from velmoro_cnn")).toInt() > 0;
    if (exists)
        db::exec(db, QStringLiteral("update velmoro_cnn set shost = ?, sdatabase = ?, sport = ?, suser = ?, spassword = null, conectar = ? limit 1"),
                 values);
    else
        db::exec(db, QStringLiteral("insert into velmoro_cnn (shost, sdatabase, sport, suser, spassword, conectar) values (?, ?, ?, ?, null, ?)"),
                 values);
    tx.commit();
    settings.stored = true;
}

void saveLinkSettings(const db::Session &session, LinkSettings &settings, const db::DbAccount &service)
{
    session.detPermiso(6, true);
    saveLinkSettings(session.db(), settings, service);
}

db::ConnectionParams linkParams(const LinkSettings &settings, const db::DbAccount &service)
{
    db::ConnectionParams p;
    p.host = settings.host;
    p.port = settings.port;
    p.database = settings.database;
    p.user = settings.user;
    if (!settings.password.isEmpty())
        p.password = settings.password;
    else if (!settings.user.isEmpty() && settings.user == service.user)
        p.password = service.password;
    p.connectTimeoutSeconds = 5;
    return p;
}

AccountingLink::AccountingLink(QString connectionName) : m_name(std::move(connectionName)) {}

AccountingLink::~AccountingLink()
{
    close();
}

db::ConnectionParams AccountingLink::builtInDefaults(const db::DbAccount &service)
{
    db::ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = 3312;
    p.database = QStringLiteral("cswyldw141amom");
    p.user = service.user;
    p.password = service.password;
    p.connectTimeoutSeconds = 5;
    return p;
}

void AccountingLink::connect(const db::ConnectionParams &params)
{
    close();
    m_params = params;
    // Without a server or a catalogue the driver would fall back to a local
    // socket or no database at all; say what is missing instead.
    if (params.host.trimmed().isEmpty())
        throw DbError(QStringLiteral("No se ha indicado el servidor de la base de datos contable."));
    if (params.database.trimmed().isEmpty())
        throw DbError(QStringLiteral("No se ha indicado la base de datos contable."));
    QSqlDatabase d = db::openConnection(params, m_name);
    try {
        db::exec(d, QStringLiteral("set session transaction read only"));
    } catch (...) {
        d = QSqlDatabase();
        close();
        throw;
    }
}

void AccountingLink::close()
{
    db::closeConnection(m_name);
}

bool AccountingLink::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase AccountingLink::database()
{
    if (!isOpen())
        connect(m_params);
    return QSqlDatabase::database(m_name, false);
}

QString AccountingLink::companiesSql()
{
    return QStringLiteral("select m.codempresa, m.razon_social as sempresa, m.nit, s.codsuc, s.razon_social as ssucursal "
                          "from matriz m inner join sucursal s on s.codempresa = m.codempresa "
                          "order by m.razon_social, m.codempresa, s.codsuc");
}

QString AccountingLink::accountsSql()
{
    return QStringLiteral("select codcuenta, codempresa, descripcion, categoria from cuentas "
                          "where codempresa = :codempresa and categoria = 0 order by descripcion, codcuenta");
}

QList<CompanyBranch> AccountingLink::companies()
{
    QList<CompanyBranch> list;
    QSqlQuery q = db::exec(database(), companiesSql());
    while (q.next())
        list << CompanyBranch{q.value(0).toInt(), text(q.value(1)), text(q.value(2)), q.value(3).toInt(), text(q.value(4))};
    return list;
}

QList<Account> AccountingLink::accounts(int codempresa)
{
    QList<Account> list;
    QString sql = accountsSql();
    sql.replace(QStringLiteral(":codempresa"), QStringLiteral("?"));
    QSqlQuery q = db::exec(database(), sql, {codempresa});
    while (q.next())
        list << Account{text(q.value(0)), q.value(1).toInt(), text(q.value(2)), q.value(3).toInt()};
    return list;
}

std::unique_ptr<db::Dataset> AccountingLink::companiesDataset()
{
    return std::make_unique<db::Dataset>(database(), companiesSql());
}

std::unique_ptr<db::Dataset> AccountingLink::accountsDataset()
{
    auto ds = std::make_unique<db::Dataset>(database(), accountsSql());
    ds->setParam(QStringLiteral("codempresa"), 0);
    return ds;
}

QString startupConnect(const QSqlDatabase &payrollDb, AccountingLink &link, const db::DbAccount &service)
{
    try {
        const LinkSettings s = readLinkSettings(payrollDb);
        if (s.conectar == 0)
            return {};
        link.connect(linkParams(s, service));
        return {};
    } catch (const RuleError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

void testConnection(AccountingLink &link, const LinkSettings &settings, const db::DbAccount &service)
{
    link.connect(linkParams(settings, service));
}

} // namespace nomivar::accounting
