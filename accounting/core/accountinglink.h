#pragma once
#include "db/core/connection.h"
#include "db/core/dataset.h"
#include "db/core/deploysettings.h"
#include "db/core/session.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace nomivar::accounting {

// The connection settings row of the accounting link (first row of
// velmoro_cnn). `stored` tells whether the table holds a row at all.
struct LinkSettings
{
    QString host;
    QString database;
    int port = 0;
    QString user;
    QString password;   // only an old row still holds one; a save clears it
    int conectar = 0;   // 1: connect at the end of every login
    bool stored = false;
};

// Reads the first row; an empty table gives default settings (conectar 0).
// Throws DbError.
LinkSettings readLinkSettings(const QSqlDatabase &db);

// Saves `settings` as the first row (inserting it when the table is empty).
// The user name written is the service account's from the deployment
// settings; no password is ever written, and one left by an older version
// is cleared. Updates `settings` to what was stored. Throws DbError.
void saveLinkSettings(const QSqlDatabase &db, LinkSettings &settings, const db::DbAccount &service);
// The same for the logged-in user, who needs the settings permission (6);
// the server's roles refuse the write to anybody else as well. Throws
// RuleError with the standard refusal.
void saveLinkSettings(const db::Session &session, LinkSettings &settings, const db::DbAccount &service);

// The parameters the accounting connection opens with: the row's server,
// database, port and user; the password is the row's own when an old row
// still holds one, else the service account's when the row names that
// account, else none.
db::ConnectionParams linkParams(const LinkSettings &settings, const db::DbAccount &service);

// One branch of an accounting company (the companies-and-branches list).
struct CompanyBranch
{
    int codempresa = 0;
    QString sempresa;
    QString nit;
    int codsuc = 0;
    QString ssucursal;
};

// One account of an accounting company's chart.
struct Account
{
    QString codcuenta;
    int codempresa = 0;
    QString descripcion;
    int categoria = 0;
};

// The second, read-only connection to the accounting product's database.
// It only ever runs the three reads below; the session is also marked read
// only on the server, so nothing can be written through it. Errors throw
// DbError with the server's text.
class AccountingLink
{
public:
    explicit AccountingLink(QString connectionName = QStringLiteral("nomivar_contabilidad"));
    ~AccountingLink();
    AccountingLink(const AccountingLink &) = delete;
    AccountingLink &operator=(const AccountingLink &) = delete;

    // Parameters used when a read finds the connection closed. Before any
    // settings are applied: this machine, port 3312, the default catalogue,
    // and the deployment's service account.
    void setDefaults(const db::ConnectionParams &params) { m_params = params; }
    static db::ConnectionParams builtInDefaults(const db::DbAccount &service);

    // Closes the connection if open, takes `params` and opens it.
    void connect(const db::ConnectionParams &params);
    void close();
    bool isOpen() const;
    db::ConnectionParams params() const { return m_params; }
    QString connectionName() const { return m_name; }
    // The open connection; opens it with the current parameters first.
    QSqlDatabase database();

    // Companies with their branches, by company name; a company without
    // branches is not listed.
    QList<CompanyBranch> companies();
    // Accounts of `codempresa` with categoria 0, by description.
    QList<Account> accounts(int codempresa);

    // The same reads as datasets for the grids (read only; owned by the
    // caller, valid while the link lives). The accounts one takes the
    // parameter :codempresa.
    std::unique_ptr<db::Dataset> companiesDataset();
    std::unique_ptr<db::Dataset> accountsDataset();

    static QString companiesSql();
    static QString accountsSql();

private:
    QString m_name;
    db::ConnectionParams m_params;
};

// Start-up connect: reads the settings and connects when `conectar` is not
// 0. Returns the error text of a failure, or an empty string (also when no
// connect was asked for). Never throws.
QString startupConnect(const QSqlDatabase &payrollDb, AccountingLink &link, const db::DbAccount &service);

// The operator's connection test with the settings as shown (unsaved edits
// included). Throws DbError/RuleError with what failed.
void testConnection(AccountingLink &link, const LinkSettings &settings, const db::DbAccount &service);

// What the start-up connect shows on a failure (after it the error text).
inline QString startupErrorPrefix() { return QStringLiteral("ERROR DE CONECTIVIDAD CON VELMORO: "); }
inline QString connectionTag() { return QStringLiteral("INFO 63"); }
inline QString connectionTestedMessage() { return QStringLiteral("LISTO:  conectividad probada ..."); }

} // namespace nomivar::accounting
