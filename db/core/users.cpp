/*
 * Password hashing, login and user-row handling for the emp table. Passwords are stored as
 * libsodium argon2 strings, and authenticate accepts both hashed and clear stored passwords. When
 * a clear one matches, authenticate replaces it with its hash. Where hasOperatorAccounts holds,
 * createUser and setPassword pass the password to setAccountPassword instead of writing a hash
 * into the row. Every hash write except the login re-hash first goes through
 * ensurePasswordColumnFits; the re-hash instead skips the write when the column is too narrow.
 */
#include "db/core/users.h"
#include "db/core/accounts.h"
#include <QRegularExpression>
#include "base/core/errors.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <sodium.h>

namespace nomivar::db {

namespace {

void ensureSodium()
{
    // The static is initialised once, so sodium_init runs only on the first call. It returns 0 on
    // success and 1 when already initialised, and both are accepted; if the first call fails,
    // every later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("No se pudo iniciar la biblioteca de cifrado."));
}

User userFromRecord(const QSqlRecord &r)
{
    User u;
    u.code = r.value(QStringLiteral("codemp")).toString();
    u.name = r.value(QStringLiteral("Nombre")).toString();
    u.programmer = r.value(QStringLiteral("Programador")).toInt() == 1;
    // Flags are read by name into slots 1 to 19. A database whose emp lacks a column, such as
    // op19, leaves an invalid QVariant in that slot instead of failing.
    for (int i = 1; i <= 19; ++i) {
        const int idx = r.indexOf(QStringLiteral("op%1").arg(i));
        u.flags[size_t(i)] = idx >= 0 ? r.value(idx) : QVariant();
    }
    return u;
}

int passwordColumnWidth(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select character_maximum_length from information_schema.columns "
                                     "where table_schema = database() and table_name = 'emp' and column_name = 'contrasenia'"))
        .toInt();
}

QStringList userColumns()
{
    // These are the columns makeUserDataset selects and edits; contrasenia is not among them, so
    // the dataset never reads or writes the password.
    QStringList cols{QStringLiteral("codemp"), QStringLiteral("Nombre"), QStringLiteral("Activo"), QStringLiteral("Programador")};
    for (int i = 1; i <= 19; ++i)
        cols << QStringLiteral("op%1").arg(i);
    return cols;
}

} // namespace

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    // crypto_pwhash_STRBYTES holds the longest hash string plus its terminating NUL. The result is
    // an ASCII text that embeds the algorithm, parameters and salt, so no separate salt column is
    // needed.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(QStringLiteral("No hay memoria suficiente para cifrar la contraseña."));
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored)
{
    // Stored hashes begin with "$argon2id$" or "$argon2i$", and both share this prefix;
    // authenticate treats anything else as a clear password.
    return stored.startsWith(QLatin1StringView("$argon2"));
}

bool verifyPassword(const QString &stored, const QString &typed)
{
    ensureSodium();
    // The hash is ASCII, so Latin-1 gives its bytes unchanged. The typed password is encoded as
    // UTF-8, as hashPassword encoded it, so passwords with accents verify.
    const QByteArray h = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

std::optional<User> authenticate(const QSqlDatabase &db, const QString &code, const QString &password)
{
    // Only active users can log in. An inactive or unknown code yields no row, and so the same
    // empty result as a wrong password.
    QSqlQuery q = exec(db, QStringLiteral("select * from emp where codemp = ? and Activo = 1"), {code});
    if (!q.next())
        return std::nullopt;
    const QSqlRecord rec = q.record();
    const QString stored = rec.value(QStringLiteral("contrasenia")).toString();
    if (isPasswordHash(stored))
        return verifyPassword(stored, password) ? std::optional<User>(userFromRecord(rec)) : std::nullopt;

    // A password kept in clear by an older version: compared exactly, byte
    // for byte (the column's collation would let "SECRET2" or "Secret2 " in
    // for "Secret2"), then the stored password's hash replaces it.
    if (stored.toUtf8() != password.toUtf8())
        return std::nullopt;
    const QString hash = hashPassword(stored);
    // A column still too narrow keeps the clear password, because a cut hash could never verify;
    // the login succeeds either way.
    if (passwordColumnWidth(db) >= hash.size())
        exec(db, QStringLiteral("update emp set contrasenia = ? where codemp = ?"), {hash, rec.value(QStringLiteral("codemp"))});
    return userFromRecord(rec);
}

QString readableUserColumns(const QSqlDatabase &db)
{
    QStringList cols;
    QSqlQuery c = exec(db, QStringLiteral("select column_name from information_schema.columns where table_schema = database() "
                                          "and table_name = 'emp' and column_name <> 'contrasenia' order by ordinal_position"));
    while (c.next())
        cols << QLatin1Char('`') + c.value(0).toString() + QLatin1Char('`');
    return cols.join(QStringLiteral(", "));
}

std::optional<User> loadUser(const QSqlDatabase &db, const QString &code)
{
    // Unlike authenticate there is no Activo filter, so inactive users load too. The column list
    // is rebuilt from the schema on every call.
    QSqlQuery q = exec(db, QStringLiteral("select %1 from emp where codemp = ?").arg(readableUserColumns(db)), {code});
    if (!q.next())
        return std::nullopt;
    return userFromRecord(q.record());
}

void createUser(const QSqlDatabase &db, const QString &code, const QString &name, const QString &password, bool programmer)
{
    // Codes are typed at the login and printed in lists and the trail:
    // nothing that could break a line or a terminal.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._-]{1,15}$"));
    // For example, "ana.lopez" passes, while "ana lopez" or a 16-character code fails. Control
    // characters in a rejected code appear as "?" in the message.
    if (!valid.match(code).hasMatch())
        throw RuleError(QStringLiteral("El código de usuario \"%1\" no es válido: use de 1 a 15 letras sin tilde, dígitos, punto, guion o guion bajo.")
                            .arg(QString(code).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"))));
    // Where the server keeps the passwords the row holds none.
    const bool accounts = hasOperatorAccounts(db);
    QStringList cols{QStringLiteral("codemp"), QStringLiteral("Nombre"), QStringLiteral("Activo"), QStringLiteral("Programador")};
    QVariantList values{code, name, 1, programmer ? 1 : 0};
    if (!accounts) {
        const QString hash = hashPassword(password);
        ensurePasswordColumnFits(db, int(hash.size()));
        cols << QStringLiteral("contrasenia");
        values << hash;
    }
    // A database whose emp has no op19 gets only op1 to op18, so the insert never names a missing
    // column.
    const int lastFlag = columnExists(db, QStringLiteral("emp"), QStringLiteral("op19")) ? 19 : 18;
    for (int i = 1; i <= lastFlag; ++i) {
        cols << QStringLiteral("op%1").arg(i);
        values << 0;
    }
    // Each column gets one placeholder, keeping cols and values aligned. Without accounts and with
    // op19 there are 5 fixed columns plus 19 flags, so 24 marks.
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    exec(db, QStringLiteral("insert into emp (%1) values (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         values);
    if (accounts)
        setAccountPassword(db, code, password);
}

int passwordHashMaxLength()
{
    // STRBYTES counts the terminating NUL, which is never stored, hence one less.
    return int(crypto_pwhash_STRBYTES) - 1;
}

void ensurePasswordColumnFits(const QSqlDatabase &db, int length)
{
    if (passwordColumnWidth(db) >= length)
        return;
    // A database that has not had upgrade 30 yet: widen the column as that
    // upgrade does, or refuse; a cut hash would lock the user out for good.
    try {
        // A failing ALTER, for instance one the account may not run, is ignored; the second width
        // check decides.
        exec(db, QStringLiteral("ALTER TABLE emp CHANGE contrasenia contrasenia varchar(255) DEFAULT NULL"));
    } catch (const DbError &) {
    }
    if (passwordColumnWidth(db) < length)
        throw DbError(QStringLiteral("No se puede guardar la contraseña: la base de datos aún no tiene la actualización 30 "
                                     "(Contraseñas cifradas) y esta cuenta no puede aplicarla. Ejecute \"Actualizaciones de "
                                     "Base de Datos\" o pida al administrador que la aplique."));
}

void setPassword(const QSqlDatabase &db, const QString &code, const QString &password)
{
    if (hasOperatorAccounts(db)) {
        setAccountPassword(db, code, password);
        return;
    }
    const QString hash = hashPassword(password);
    ensurePasswordColumnFits(db, int(hash.size()));
    exec(db, QStringLiteral("update emp set contrasenia = ? where codemp = ?"), {hash, code});
}

std::unique_ptr<Dataset> makeUserDataset(Session &session)
{
    const QStringList cols = userColumns();
    auto ds = std::make_unique<Dataset>(
        session.db(), QStringLiteral("select %1 from emp where codemp = :codemp").arg(cols.join(QStringLiteral(", "))));
    ds->setTable(QStringLiteral("emp"), QStringLiteral("codemp"), cols, false);
    ds->setParam(QStringLiteral("codemp"), QString());
    // Defaults for a row added through the dataset, as createUser gives them. Unlike createUser,
    // this hook always sets op1 to op19.
    ds->hooks().afterInsert = [](Dataset &d) {
        d.setValue(QStringLiteral("Activo"), 1);
        d.setValue(QStringLiteral("Programador"), 0);
        for (int i = 1; i <= 19; ++i)
            d.setValue(QStringLiteral("op%1").arg(i), 0);
    };
    return ds;
}

} // namespace nomivar::db
