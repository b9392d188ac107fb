#pragma once
#include "db/core/login.h"
#include "db/core/session.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

namespace nomivar::cli {

// Command line after the command words: positional values and --options.
class Args
{
public:
    QStringList positionals;
    QMap<QString, QString> options;   // "--name value" or "--name=value"; flags hold "1"

    bool has(const QString &name) const { return options.contains(name); }
    QString value(const QString &name, const QString &fallback = {}) const { return options.value(name, fallback); }
    // Throws UsageError when the option is missing or not a whole number.
    int intValue(const QString &name) const;
    int intValue(const QString &name, int fallback) const;
    QString required(const QString &name) const;
};

// Wrong use of the tool: exit code 2.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

struct Context
{
    Args args;
    db::Session session;           // logged in for every command that asks for it
    db::ConnectionParams server;   // host, port, socket, database from the options
    QTextStream &out;
    QTextStream &err;
};

struct Command
{
    QStringList words;             // e.g. {"db", "create"}
    // One line of help. After the command words it names the positional values
    // in capitals (ID, NOMBRE; optional ones in brackets: [ID]); the parser
    // refuses more of them than it names and fewer than it requires.
    QString usage;
    bool needsLogin = true;
    std::function<int(Context &)> run;   // returns the exit code
    // The --options the command accepts besides the connection ones: "name="
    // takes a value, "name" is a flag. Anything else is a usage error.
    QStringList options;
};

// Each commands file registers its commands through a static Registrar.
std::vector<Command> &commands();
struct Registrar
{
    explicit Registrar(std::initializer_list<Command> list)
    {
        for (const Command &c : list)
            commands().push_back(c);
    }
};

// Accounts to connect with: --db-user with NOMIVAR_DB_PASSWORD, otherwise the
// deployment settings. Throws RuleError when there are none.
QList<db::DbAccount> databaseAccounts(const Args &args);

// The deployment settings of --settings or the default places. Throws
// RuleError naming the file when it exists but cannot be read; warns on
// standard error when others than its owner can read it.
db::DeploySettings deploySettings(const Args &args);

// Password of the system user: NOMIVAR_PASSWORD, else asked on the terminal.
QString userPassword(const QString &prompt);

// The one positional argument of a payroll command, its IDPLA. Throws
// UsageError when it is missing, repeated or not a whole number.
int payrollIdArgument(const Context &ctx);

} // namespace nomivar::cli
