#include "cli/cli.h"
#include "base/core/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <optional>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <cstdio>
#include <limits>
#include <termios.h>
#include <unistd.h>

namespace nomivar::cli {

std::vector<Command> &commands()
{
    static std::vector<Command> list;
    return list;
}

int Args::intValue(const QString &name) const
{
    bool ok = false;
    const int v = required(name).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--%1 debe ser un número entero: %2").arg(name, value(name)));
    return v;
}

int Args::intValue(const QString &name, int fallback) const
{
    return has(name) ? intValue(name) : fallback;
}

QString Args::required(const QString &name) const
{
    if (!has(name) || value(name).isEmpty())
        throw UsageError(QStringLiteral("Falta la opción --%1").arg(name));
    return value(name);
}

db::DeploySettings deploySettings(const Args &args)
{
    const db::DeploySettings s = db::DeploySettings::load(args.value(QStringLiteral("settings")));
    if (!s.readError.isEmpty())
        throw RuleError(QStringLiteral("No se puede leer el archivo de configuración %1: %2.").arg(s.path, s.readError));
    if (s.othersCanRead) {
        const QByteArray warning = QStringLiteral("Aviso: el archivo de configuración %1 contiene contraseñas y otros usuarios pueden leerlo; "
                                                  "corríjalo con: chmod 600 %1\n").arg(s.path).toLocal8Bit();
        fputs(warning.constData(), stderr);
    }
    return s;
}

QList<db::DbAccount> databaseAccounts(const Args &args)
{
    if (args.has(QStringLiteral("db-user")))
        return {{args.value(QStringLiteral("db-user")), qEnvironmentVariable("NOMIVAR_DB_PASSWORD")}};
    const db::DeploySettings s = deploySettings(args);
    if (s.accounts.isEmpty() && !s.path.isEmpty())
        // A file was read but holds no account: name that file, not another.
        throw RuleError(QStringLiteral("El archivo de configuración %1 no tiene cuentas de base de datos ([cuentas]): "
                                       "corríjalo o indique --db-user (con NOMIVAR_DB_PASSWORD).").arg(s.path));
    if (s.accounts.isEmpty())
        throw RuleError(QStringLiteral("No hay cuentas de base de datos configuradas: indique --db-user (con NOMIVAR_DB_PASSWORD) "
                                       "o cree el archivo de configuración %1.").arg(db::DeploySettings::userPath()));
    return s.accounts;
}

int payrollIdArgument(const Context &ctx)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique el número de planilla (IDPLA)."));
    bool ok = false;
    const int id = ctx.args.positionals.first().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("El número de planilla debe ser un entero: %1").arg(ctx.args.positionals.first()));
    return id;
}

QString userPassword(const QString &prompt)
{
    if (qEnvironmentVariableIsSet("NOMIVAR_PASSWORD"))
        return qEnvironmentVariable("NOMIVAR_PASSWORD");
    if (!isatty(STDIN_FILENO))
        throw RuleError(QStringLiteral("Falta la contraseña: defina NOMIVAR_PASSWORD."));
    fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    char buf[512];
    const bool got = fgets(buf, sizeof buf, stdin) != nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    fprintf(stderr, "\n");
    if (!got)
        throw RuleError(QStringLiteral("Falta la contraseña."));
    return QString::fromLocal8Bit(buf).chopped(QByteArray(buf).endsWith('\n') ? 1 : 0);
}

} // namespace nomivar::cli

using namespace nomivar;
using namespace nomivar::cli;

namespace {

// Connection options every command accepts; all but --help take a value.
const QStringList kConnectionOptions{QStringLiteral("host="),     QStringLiteral("port="),    QStringLiteral("socket="),
                                     QStringLiteral("database="), QStringLiteral("db-user="), QStringLiteral("user="),
                                     QStringLiteral("settings="), QStringLiteral("help")};

void printUsage(QTextStream &s)
{
    s << "uso: nomivarctl [--host H] [--port P] [--socket S] [--database D] [--db-user U] [--user CODIGO] COMANDO ...\n"
         "--host puede nombrar varios servidores de un grupo (H1:P1,H2:P2,...): se usa el primero que responda.\n"
         "La contraseña del usuario va en NOMIVAR_PASSWORD (o se pide en la terminal); la de --db-user en NOMIVAR_DB_PASSWORD.\n"
         "Comandos:\n";
    for (const Command &c : commands())
        s << "  " << c.usage << "\n";
}

// How an option is declared: absent, a flag, or one that takes a value.
enum class OptionKind { Unknown, Flag, Value };

OptionKind optionKind(const QStringList &declared, const QString &name)
{
    for (const QStringList *list : {&kConnectionOptions, &declared}) {
        if (list->contains(name + QLatin1Char('=')))
            return OptionKind::Value;
        if (list->contains(name))
            return OptionKind::Flag;
    }
    return OptionKind::Unknown;
}

bool looksLikeOption(const QString &a)
{
    if (a.startsWith(QLatin1StringView("--")))
        return true;
    // "-5" may be a value; "-x" is a mistyped option, never a value.
    bool number = false;
    a.toDouble(&number);
    return a.size() > 1 && a.startsWith(QLatin1Char('-')) && !number;
}

// The positional values a usage line names after the command words: words in
// capitals (ID, NOMBRE, ARCHIVO), optional ones in brackets ([ID]); a last
// "COLUMNA=VALOR..." takes any number of name=value pairs. Returns
// {required, most, names, index of the first pair or -1}.
std::tuple<int, int, QStringList, int> positionalCounts(const Command &c)
{
    static const QRegularExpression placeholder(QStringLiteral("^(\\[)?([A-ZÁÉÍÓÚÑ][A-ZÁÉÍÓÚÑ0-9_.]*)(\\])?(:)?$"));
    const QStringList tokens = c.usage.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(c.words.size());
    int required = 0, most = 0, pairsFrom = -1;
    QStringList names;
    for (QString t : tokens) {
        const bool ends = t.endsWith(QLatin1Char(':'));
        if (ends)
            t.chop(1);
        const bool repeated = t.endsWith(QStringLiteral("...")) && t.contains(QLatin1Char('='));
        if (repeated) {
            t.chop(3);
            t.remove(QLatin1Char('='));
        }
        const QRegularExpressionMatch m = placeholder.match(t);
        if (!m.hasMatch() || m.captured(1).isEmpty() != m.captured(3).isEmpty())
            break;
        ++most;
        if (m.captured(1).isEmpty()) {
            ++required;
            names << m.captured(2);
        }
        if (repeated) {
            pairsFrom = most - 1;
            most = std::numeric_limits<int>::max();
            break;
        }
        if (ends || !m.captured(4).isEmpty())
            break;
    }
    return {required, most, names, pairsFrom};
}

// The command named by the leading words: connection options (and their
// values) may come first; the command's own options follow its words.
const Command *findCommand(const QStringList &raw, QStringList *words)
{
    for (int i = 0; i < raw.size(); ++i) {
        const QString &a = raw[i];
        if (!looksLikeOption(a)) {
            *words << a;
            continue;
        }
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        if (!a.startsWith(QLatin1StringView("--")) || optionKind({}, name) == OptionKind::Unknown)
            break;   // the command's own options start here
        if (!a.contains(QLatin1Char('=')) && optionKind({}, name) == OptionKind::Value)
            ++i;
    }
    const Command *command = nullptr;
    for (const Command &c : commands())
        if (words->size() >= c.words.size() && words->mid(0, c.words.size()) == c.words
            && (!command || c.words.size() > command->words.size()))
            command = &c;
    return command;
}

// Reads the whole command line against what the command declares. Anything
// it does not declare is refused: a mistyped option must never widen what a
// command acts on.
//
// A command may declare a connection option as its own ("accounting set
// --host H" names the accounting server): given after the command's words it
// is the command's; given before them it goes to `connection` and still
// addresses the payroll database.
void parseArguments(const Command &command, const QStringList &raw, Args &args, Args &connection)
{
    QStringList rest;
    for (int i = 0; i < raw.size(); ++i) {
        const QString &a = raw[i];
        if (!looksLikeOption(a)) {
            rest << a;
            continue;
        }
        if (!a.startsWith(QLatin1StringView("--")))
            throw UsageError(QStringLiteral("Opción desconocida: %1").arg(a));
        QString name = a.mid(2);
        std::optional<QString> value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        const OptionKind kind = optionKind(command.options, name);
        if (kind == OptionKind::Unknown)
            throw UsageError(QStringLiteral("Opción desconocida: --%1").arg(name));
        if (kind == OptionKind::Flag) {
            if (value)
                throw UsageError(QStringLiteral("La opción --%1 no lleva valor.").arg(name));
            value = QStringLiteral("1");
        } else if (!value) {
            if (i + 1 >= raw.size() || raw[i + 1].startsWith(QLatin1StringView("--")))
                throw UsageError(QStringLiteral("Falta el valor de --%1").arg(name));
            value = raw[++i];
        }
        Args &target = rest.size() < command.words.size() && kConnectionOptions.contains(name + QLatin1Char('='))
                               && command.options.contains(name + QLatin1Char('='))
                           ? connection
                           : args;
        if (target.options.contains(name))
            throw UsageError(QStringLiteral("La opción --%1 se indicó más de una vez.").arg(name));
        target.options.insert(name, *value);
    }
    args.positionals = rest.mid(command.words.size());
    const auto [required, most, names, pairsFrom] = positionalCounts(command);
    if (args.positionals.size() > most)
        throw UsageError(QStringLiteral("Argumento inesperado: %1").arg(args.positionals.at(most)));
    for (qsizetype i = pairsFrom; pairsFrom >= 0 && i < args.positionals.size(); ++i)
        if (args.positionals.at(i).indexOf(QLatin1Char('=')) <= 0)
            throw UsageError(QStringLiteral("Argumento inesperado: %1 (se esperaba COLUMNA=VALOR)").arg(args.positionals.at(i)));
    if (args.positionals.size() < required && !args.has(QStringLiteral("help")))
        throw UsageError(QStringLiteral("Falta %1.").arg(names.mid(args.positionals.size()).join(QStringLiteral(", "))));
}

// The offscreen platform's notice about a missing runtime folder is no
// business of the operator's; every other message goes through.
QtMessageHandler previousHandler = nullptr;
void quietPlatformNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    // Reports are laid out with QtGui's text engine, which needs a GUI
    // application; it runs on the offscreen platform, so no display (and no
    // widget library) is involved. Every other command stays a plain one
    // (the IGSS return prints its contributions report with --report; the
    // receipts by e-mail are laid out as the printed ones).
    bool gui = false;
    for (int i = 1; i < argc; ++i)
        gui = gui || std::strcmp(argv[i], "report") == 0 || std::strncmp(argv[i], "--report", 8) == 0
              || std::strcmp(argv[i], "mail-receipts") == 0;
    if (gui && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (gui)
        previousHandler = qInstallMessageHandler(quietPlatformNotices);
    std::unique_ptr<QCoreApplication> application =
        gui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("nomivarctl"));
    QFile outFile, errFile;
    outFile.open(stdout, QIODevice::WriteOnly);
    errFile.open(stderr, QIODevice::WriteOnly);
    QTextStream out(&outFile), err(&errFile);

    const QStringList raw = app.arguments().mid(1);
    QStringList words;
    const Command *command = findCommand(raw, &words);
    if (!command) {
        const bool help = words.isEmpty();
        printUsage(help ? out : err);
        return help ? 0 : 2;
    }
    Args args, ownConnection;
    try {
        parseArguments(*command, raw, args, ownConnection);
    } catch (const UsageError &e) {
        err << e.message << "\nuso: nomivarctl " << command->usage << "\n";
        return 2;
    }
    if (args.has(QStringLiteral("help"))) {
        out << "uso: nomivarctl " << command->usage << "\n";
        return 0;
    }

    Args connection = args;
    for (const QString &name : {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("database"), QStringLiteral("user")})
        if (command->options.contains(name + QLatin1Char('='))) {
            connection.options.remove(name);
            if (ownConnection.has(name))
                connection.options.insert(name, ownConnection.value(name));
        }
    db::ConnectionParams server;
    server.host = connection.value(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    server.socket = connection.value(QStringLiteral("socket"));
    server.database = connection.value(QStringLiteral("database"), QStringLiteral("nomivar"));
    server.connectTimeoutSeconds = 5;
    const QString portText = connection.value(QStringLiteral("port"), QStringLiteral("3306"));
    bool portOk = false;
    server.port = portText.toInt(&portOk);
    if (!portOk || server.port <= 0 || server.port > 65535) {
        err << "El puerto debe ser un número entre 1 y 65535: " << portText << "\n";
        return 2;
    }

    Context ctx{args, {}, server, out, err};
    try {
        if (command->needsLogin) {
            const QString code = connection.required(QStringLiteral("user"));
            db::LoginRequest req;
            req.server = server.host;
            req.port = QString::number(server.port);
            req.socket = server.socket;
            req.database = server.database;
            req.userCode = code;
            req.password = userPassword(QStringLiteral("Contraseña de %1: ").arg(code));
            // Nothing is upgraded at the tool's login: `db upgrade` does it
            // once the user is known and holds the right to.
            // Without --db-user or accounts in the settings the user logs in
            // with his own account on the server.
            const QList<db::DbAccount> accounts = args.has(QStringLiteral("db-user")) ? databaseAccounts(args) : deploySettings(args).accounts;
            const db::LoginOutcome outcome = db::login(ctx.session, QStringLiteral("main"), req, accounts, {});
            if (outcome.status != db::LoginStatus::Open) {
                err << outcome.message << "\n";
                if (!outcome.detail.isEmpty())
                    err << outcome.detail << "\n";
                return 1;
            }
        }
        const int rc = command->run(ctx);
        out.flush();
        return rc;
    } catch (const UsageError &e) {
        err << e.message << "\nuso: nomivarctl " << command->usage << "\n";
        return 2;
    } catch (const RuleError &e) {
        out.flush();
        err << e.message() << "\n";
        return 1;
    }
}
