#include "admin/core/useradmin.h"
#include "base/core/errors.h"
#include "cli/cli.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

QString oneCode(const Context &ctx)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique un solo código de usuario."));
    return ctx.args.positionals.first();
}

QString readHidden(const QString &prompt)
{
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
        throw RuleError(QStringLiteral("Falta la contraseña nueva."));
    return QString::fromLocal8Bit(buf).chopped(QByteArray(buf).endsWith('\n') ? 1 : 0);
}

// The new password: NOMIVAR_NEW_PASSWORD, else typed twice on the terminal.
QString newPassword(const QString &code)
{
    if (qEnvironmentVariableIsSet("NOMIVAR_NEW_PASSWORD"))
        return qEnvironmentVariable("NOMIVAR_NEW_PASSWORD");
    if (!isatty(STDIN_FILENO))
        throw RuleError(QStringLiteral("Falta la contraseña nueva: defina NOMIVAR_NEW_PASSWORD."));
    const QString first = readHidden(QStringLiteral("Contraseña nueva de %1: ").arg(code));
    const QString second = readHidden(QStringLiteral("Repita la contraseña nueva: "));
    if (first != second)
        throw RuleError(QStringLiteral("Las contraseñas no coinciden; no se cambió nada."));
    return first;
}

QList<int> grantList(const QString &text)
{
    QList<int> codes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = part.trimmed().toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--grant lleva números de permiso separados por comas: %1").arg(text));
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

int userList(Context &ctx)
{
    if (!ctx.args.positionals.isEmpty())
        throw UsageError(QStringLiteral("user list no lleva argumentos."));
    ctx.out << "codigo,nombre,activo,programador,permisos\n";
    for (const admin::UserSummary &u : admin::listUsers(ctx.session)) {
        QStringList granted;
        for (int c : u.granted)
            granted << QString::number(c);
        QString name = u.name;
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        ctx.out << u.code << ",\"" << name << "\"," << (u.active ? "SI" : "NO") << ',' << (u.programmer ? "SI" : "NO")
                << ",\"" << granted.join(QLatin1Char(',')) << "\"\n";
    }
    return 0;
}

int userAdd(Context &ctx)
{
    const QString code = oneCode(ctx);
    const QString name = ctx.args.required(QStringLiteral("name"));
    const QList<int> grant = grantList(ctx.args.value(QStringLiteral("grant")));
    admin::addUser(ctx.session, code, name, newPassword(code), ctx.args.has(QStringLiteral("programmer")), grant);
    ctx.out << "Usuario " << code << " creado.\n";
    return 0;
}

int userPassword(Context &ctx)
{
    const QString code = oneCode(ctx);
    admin::changePassword(ctx.session, code, newPassword(code));
    ctx.out << "Contraseña de " << code << " cambiada.\n";
    return 0;
}

int userDisable(Context &ctx)
{
    const QString code = oneCode(ctx);
    admin::disableUser(ctx.session, code);
    ctx.out << "Usuario " << code << " desactivado.\n";
    return 0;
}

int userUnlock(Context &ctx)
{
    const QString code = oneCode(ctx);
    admin::unlockUser(ctx.session, code);
    ctx.out << "Usuario " << code << " desbloqueado.\n";
    return 0;
}

Registrar reg{
    {{QStringLiteral("user"), QStringLiteral("list")},
     QStringLiteral("user list  (CSV: codigo, nombre, activo, programador, permisos)"), true, userList, {}},
    {{QStringLiteral("user"), QStringLiteral("add")},
     QStringLiteral("user add CODIGO --name NOMBRE [--programmer] [--grant 7,8,14]  (contraseña en NOMIVAR_NEW_PASSWORD o pedida dos veces)"),
     true, userAdd, {QStringLiteral("name="), QStringLiteral("programmer"), QStringLiteral("grant=")}},
    {{QStringLiteral("user"), QStringLiteral("password")},
     QStringLiteral("user password CODIGO  (contraseña en NOMIVAR_NEW_PASSWORD o pedida dos veces)"), true, userPassword, {}},
    {{QStringLiteral("user"), QStringLiteral("disable")}, QStringLiteral("user disable CODIGO"), true, userDisable, {}},
    {{QStringLiteral("user"), QStringLiteral("unlock")},
     QStringLiteral("user unlock CODIGO  (levanta el bloqueo por intentos fallidos)"), true, userUnlock, {}},
};

} // namespace
