#include "personnel/core/vacationnotice.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "personnel/core/vacations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace nomivar::personnel {

namespace {

const QString kDocumentName = QStringLiteral("GoceVacaciones.doc");

QString placeholder(const char *name)
{
    return QStringLiteral("\\{%1\\}").arg(QLatin1StringView(name));
}

QString readTemplate(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw RuleError(msg::noTemplateFile(path));
    // Rich text is 7-bit; Latin-1 keeps every byte of the template as it is.
    return QString::fromLatin1(in.readAll());
}

QString writeDocument(const QString &doc)
{
    const QString path = QDir(text::tempFolder()).filePath(kDocumentName);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc.toLatin1()) < 0 || !out.commit())
        throw RuleError(msg::cannotWrite(path));
    return path;
}

// Where the body of a rich-text document starts: after "{\rtf1", the
// document's own control words and the header groups (fonts, colours,
// styles, information).
qsizetype bodyStart(const QString &doc)
{
    static const QStringList headerWords{QStringLiteral("rtf"), QStringLiteral("ansi"), QStringLiteral("mac"), QStringLiteral("pc"),
                                         QStringLiteral("pca"), QStringLiteral("ansicpg"), QStringLiteral("deff"), QStringLiteral("deflang"),
                                         QStringLiteral("deflangfe"), QStringLiteral("adeflang"), QStringLiteral("uc")};
    static const QStringList headerGroups{QStringLiteral("fonttbl"), QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
                                          QStringLiteral("info"), QStringLiteral("*")};
    auto wordAt = [&doc](qsizetype i) {
        // doc[i] is a backslash; the letters after it, without the number.
        qsizetype j = i + 1;
        while (j < doc.size() && doc[j].isLetter())
            ++j;
        return j == i + 1 && j < doc.size() ? QString(doc[j]) : doc.mid(i + 1, j - i - 1);
    };
    qsizetype i = doc.startsWith(QLatin1Char('{')) ? 1 : 0;
    while (i < doc.size()) {
        const QChar c = doc[i];
        if (c == u'\\' && headerWords.contains(wordAt(i))) {
            ++i;
            while (i < doc.size() && (doc[i].isLetterOrNumber() || doc[i] == u'-'))
                ++i;
            if (i < doc.size() && doc[i] == u' ')
                ++i;
        } else if (c == u'{' && i + 1 < doc.size() && doc[i + 1] == u'\\' && headerGroups.contains(wordAt(i + 1))) {
            int depth = 0;
            for (; i < doc.size(); ++i) {
                if (doc[i] == u'\\') {
                    ++i;
                    continue;
                }
                if (doc[i] == u'{')
                    ++depth;
                else if (doc[i] == u'}' && --depth == 0)
                    break;
            }
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

NoticeFields requestFields(const QSqlDatabase &db, const VacationRequest &r)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select CedulaVecindad, ExtensionCedula from pers where CODEMP = ?"), {r.codemp});
    NoticeFields f;
    if (q.next()) {
        f.cedula = q.value(0).toString();
        f.extension = q.value(1).toString();
    }
    f.nombres = r.nombres;
    f.diasHabiles = QString::number(r.days);
    f.inicioVacaciones = r.from;
    f.finVacaciones = r.last;
    f.retorno = r.back;
    const EmployeeLedger ledger = employeeLedger(db, r.codemp, r.from);
    if (const auto year = serviceYearOf(ledger, r)) {
        f.anio = QString::number(year->to.year());
        f.inicioLabores = year->from;
    } else {
        f.anio = QString::number(r.from.year());
        f.inicioLabores = ledger.hired;
    }
    return f;
}

} // namespace

QString fillNotice(QString doc, const NoticeFields &f)
{
    doc.replace(placeholder("NOMBREEMPLEADO"), rtfEscaped(f.nombres));
    doc.replace(placeholder("ANIO"), rtfEscaped(f.anio));
    doc.replace(placeholder("DIASHABILES"), rtfEscaped(f.diasHabiles));
    doc.replace(placeholder("INICIOVACACIONES"), noticeDate(f.inicioVacaciones));
    doc.replace(placeholder("INICIOLABORES"), noticeDate(f.inicioLabores));
    doc.replace(placeholder("FINVACACIONES"), noticeDate(f.finVacaciones));
    doc.replace(placeholder("RETORNO"), noticeDate(f.retorno));
    doc.replace(placeholder("CEDULA"), rtfEscaped(text::capitalsNoSmallAccents(f.cedula)));
    doc.replace(placeholder("EXTENSION"), rtfEscaped(text::capitalsNoSmallAccents(f.extension)));
    return doc;
}

QString joinNotices(const QStringList &notices)
{
    if (notices.size() < 2)
        return notices.value(0);
    auto body = [](const QString &doc) {
        const qsizetype from = bodyStart(doc);
        const qsizetype end = doc.lastIndexOf(QLatin1Char('}'));
        return doc.mid(from, end > from ? end - from : doc.size() - from);
    };
    QString out = notices.first().left(bodyStart(notices.first()));
    for (qsizetype i = 0; i < notices.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\\page\n");
        out += body(notices[i]);
    }
    return out + QStringLiteral("}");
}

QString writeRequestNotice(const QSqlDatabase &db, int requestId)
{
    const QString templatePath = vacationNoticeTemplate(db);
    const auto r = findVacationRequest(db, requestId);
    if (!r)
        throw RuleError(QStringLiteral("No existe la solicitud de vacaciones %1.").arg(requestId));
    return writeDocument(fillNotice(readTemplate(templatePath), requestFields(db, *r)));
}

QString writeDepartmentNotices(const QSqlDatabase &db, int depto, int year, int month)
{
    const QString templatePath = vacationNoticeTemplate(db);
    QStringList notices;
    QString text;
    for (const VacationRequest &r : vacationsInMonth(db, year, month, depto)) {
        if (r.state != kVacationApproved)
            continue;
        if (text.isEmpty())
            text = readTemplate(templatePath);
        notices << fillNotice(text, requestFields(db, r));
    }
    if (notices.isEmpty())
        throw RuleError(QStringLiteral("El departamento no tiene vacaciones aprobadas en %1/%2.").arg(month, 2, 10, QLatin1Char('0')).arg(year));
    return writeDocument(joinNotices(notices));
}

QString vacationNoticeTemplate(const QSqlDatabase &db)
{
    // The column's collation ignores case; the row must match exactly.
    QSqlQuery q = db::exec(db, QStringLiteral("select ID, Ubicacion from configuraciones where ID = ?"), {vacationNoticeConfigId()});
    while (q.next())
        if (q.value(0).toString() == vacationNoticeConfigId())
            return q.value(1).toString();
    throw RuleError(msg::noNoticeTemplate());
}

int parseNoticeYear(const QString &answer)
{
    const QString typed = answer.trimmed();
    if (typed.isEmpty())
        throw RuleError(msg::noYear());
    bool ok = false;
    const int year = typed.toInt(&ok);
    if (!ok || year < 1 || year > 9999)
        throw RuleError(msg::badYear());
    return year;
}

QString noticeDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString rtfEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        }
    }
    return out;
}

QString writeVacationNotice(const QSqlDatabase &db, int codemp, const QString &yearAnswer)
{
    const QString templatePath = vacationNoticeTemplate(db);
    const int year = parseNoticeYear(yearAnswer);

    QSqlQuery q = db::exec(db,
                           QStringLiteral("select p.nombres, p.FechaIngreso, p.CedulaVecindad, p.ExtensionCedula, d.Inicio_Vacaciones, d.Dias_Habiles"
                                          " from pers p left join deptos d on d.DEPTOID = p.DEPTO where p.CODEMP = ?"),
                           {codemp});
    if (!q.next())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    const QString nombres = q.value(0).toString();
    const QDateTime ingreso = q.value(1).toDateTime();
    const QString cedula = q.value(2).toString();
    const QString extension = q.value(3).toString();
    const QDateTime inicioVacaciones = q.value(4).toDateTime();
    const QString diasHabiles = q.value(5).toString();
    if (!inicioVacaciones.isValid())
        throw RuleError(msg::noVacationStart());
    const QDate start = inicioVacaciones.date();
    // 29 February of a year without it falls back to the month's last day.
    const QDate startOfYear(year, start.month(), std::min(start.day(), QDate(year, start.month(), 1).daysInMonth()));
    const QDate firstOfYear(year, 1, 1);

    QString doc = readTemplate(templatePath);
    if (ingreso.isValid() && ingreso > inicioVacaciones)
        throw RuleError(msg::notApplicable());

    const bool hiredBeforeYear = !ingreso.isValid() || ingreso.date() < firstOfYear;
    NoticeFields f;
    f.nombres = nombres;
    f.anio = yearAnswer.trimmed();
    f.diasHabiles = diasHabiles;
    f.inicioVacaciones = startOfYear;
    f.inicioLabores = hiredBeforeYear ? firstOfYear : ingreso.date();
    f.cedula = cedula;
    f.extension = extension;
    return writeDocument(fillNotice(doc, f));
}

} // namespace nomivar::personnel
