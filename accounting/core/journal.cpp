#include "accounting/core/journal.h"
#include "reports/core/reportexport.h"
#include "base/core/csv.h"
#include "base/core/errors.h"
#include "base/core/savefile.h"
#include "db/core/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

namespace nomivar::accounting {

namespace {

qint64 cents(const QVariant &v)
{
    if (v.isNull())
        return 0;
    // Stored amounts carry two decimals; the rounding only removes the
    // binary representation error.
    return std::llround(v.toDouble() * 100.0);
}

// Mapping columns whose amount is the sum of other columns of the entry.
struct TotalGroup
{
    QString total;
    QStringList parts;
};

const QList<TotalGroup> &totalGroups()
{
    static const QList<TotalGroup> groups{
        {QStringLiteral("col_devengado"),
         {QStringLiteral("col_ordinario"), QStringLiteral("col_extraordinario"), QStringLiteral("col_importe_bruto"),
          QStringLiteral("col_aguinaldo"), QStringLiteral("col_bonificacion"), QStringLiteral("col_otras_bonificaciones"),
          QStringLiteral("col_bono14"), QStringLiteral("col_vacaciones")}},
        {QStringLiteral("col_importe_bruto"), {QStringLiteral("col_ordinario"), QStringLiteral("col_extraordinario")}},
        {QStringLiteral("col_total_deducido"),
         {QStringLiteral("col_cuota_laboral"), QStringLiteral("col_anticipos"), QStringLiteral("col_prestamos"),
          QStringLiteral("col_descuentos_ley"), QStringLiteral("col_otros_descuentos"), QStringLiteral("col_descuentos_campamentos"),
          QStringLiteral("col_caja_ahorro"), QStringLiteral("col_isr")}},
    };
    return groups;
}

// Each employer contribution and the account it is owed on.
const QList<QPair<QString, QString>> &payables()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("col_cuota_patronal"), QStringLiteral("col_cuota_patronal_pagar")},
        {QStringLiteral("col_irtra"), QStringLiteral("col_irtra_pagar")},
        {QStringLiteral("col_intecap"), QStringLiteral("col_intecap_pagar")},
    };
    return list;
}

const MappingColumn *findColumn(const QString &account)
{
    for (const MappingColumn &c : mappingColumns())
        if (c.account == account)
            return &c;
    return nullptr;
}

QString extraLabel(const QString &account)
{
    for (const ExtraAccount &e : extraAccounts())
        if (e.account == account)
            return e.label;
    return account;
}

struct Posting
{
    QString account;
    QString label;
    EntrySide side;
    qint64 amount;
};

QString csvField(const QString &v)
{
    return csv::field(v);
}

QString plainAmount(qint64 c)
{
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatCents(qint64 c)
{
    const qint64 a = c < 0 ? -c : c;
    QString whole = QString::number(a / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString(), whole).arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString JournalEntry::reference() const
{
    return title.isEmpty() ? QString::number(idpla) : QStringLiteral("%1 - %2").arg(idpla).arg(title);
}

PayrollAmounts readPayrollAmounts(const QSqlDatabase &db, int idpla)
{
    PayrollAmounts a;
    QSqlQuery h = db::exec(db, QStringLiteral("select FECHA, Titulo_Planilla from pla where IDPLA = ?"), {idpla});
    if (!h.next())
        throw RuleError(QStringLiteral("No existe la planilla %1.").arg(idpla));
    a.idpla = idpla;
    a.date = h.value(0).toDate();
    a.title = h.value(1).toString().trimmed();

    QSqlQuery q = db::exec(db, QStringLiteral("select oOrdi, oExtra, oBruto, iAguinaldo, iBonifi, iOtrosIng, iOtBonifi, iBono14, "
                                              "iVacaciones, Devengado, oLab, aLab, eAnticipos, ePrestamos, eDescLey, eDescCol, "
                                              "eDescCamp, Caja_Ahorro, Deducido, onet, Igss, aPat, Irtra, aIrtra, Intecap, aIntecap, eISR "
                                              "from detpla where PLAID = ?"),
                           {idpla});
    for (const MappingColumn &c : mappingColumns())
        a.cents.insert(c.account, 0);
    auto add = [&a](const char *column, qint64 v) { a.cents[QString::fromLatin1(column)] += v; };
    while (q.next()) {
        ++a.lineCount;
        auto v = [&q](const char *field) { return cents(q.value(QString::fromLatin1(field))); };
        add("col_ordinario", v("oOrdi"));
        add("col_extraordinario", v("oExtra"));
        add("col_importe_bruto", v("oBruto"));
        add("col_aguinaldo", v("iAguinaldo"));
        add("col_bonificacion", v("iBonifi"));
        add("col_otras_bonificaciones", v("iOtrosIng") + v("iOtBonifi"));
        add("col_bono14", v("iBono14"));
        add("col_vacaciones", v("iVacaciones"));
        add("col_devengado", v("Devengado"));
        add("col_cuota_laboral", v("oLab") + v("aLab"));
        add("col_anticipos", v("eAnticipos"));
        add("col_prestamos", v("ePrestamos"));
        add("col_descuentos_ley", v("eDescLey"));
        add("col_isr", v("eISR"));
        add("col_otros_descuentos", v("eDescCol"));
        add("col_descuentos_campamentos", v("eDescCamp"));
        add("col_caja_ahorro", v("Caja_Ahorro"));
        add("col_total_deducido", v("Deducido"));
        add("col_neto_a_recibir", v("onet"));
        add("col_cuota_patronal", v("Igss") + v("aPat"));
        add("col_irtra", v("Irtra") + v("aIrtra"));
        add("col_intecap", v("Intecap") + v("aIntecap"));
    }
    return a;
}

JournalEntry buildJournalEntry(const PayrollAmounts &payrollAmounts, const MappingRow &mapping)
{
    auto applied = [&](const QString &account) {
        const MappingColumn *c = findColumn(account);
        return c && mapping.values.value(c->flag).toInt() != 0;
    };
    // ISR withheld was posted with the legal deductions before it had a
    // column of its own: a mapping without an ISR account keeps doing so.
    PayrollAmounts amounts = payrollAmounts;
    const QString isr = QStringLiteral("col_isr"), legal = QStringLiteral("col_descuentos_ley");
    if (!applied(isr) && applied(legal)) {
        amounts.cents[legal] += amounts.cents.value(isr);
        amounts.cents[isr] = 0;
    }
    auto code = [&](const QString &account) { return mapping.values.value(account).toString().trimmed(); };
    auto amount = [&](const QString &account) { return amounts.cents.value(account); };

    QStringList faults;
    for (const MappingColumn &c : mappingColumns())
        if (applied(c.account) && code(c.account).isEmpty())
            faults << QStringLiteral("%1 se aplica sin código de cuenta.").arg(c.account);
    for (const TotalGroup &g : totalGroups()) {
        if (!applied(g.total))
            continue;
        QStringList both;
        for (const QString &p : g.parts)
            if (applied(p))
                both << p;
        if (!both.isEmpty())
            faults << QStringLiteral("%1 se aplica junto con sus partes %2: el importe se contaría dos veces.")
                          .arg(g.total, both.join(QStringLiteral(", ")));
    }
    for (const auto &[contribution, payable] : payables())
        if (applied(contribution) && code(payable).isEmpty())
            faults << QStringLiteral("%1 se aplica sin su cuenta por pagar %2.").arg(contribution, payable);

    QList<Posting> postings;
    for (const MappingColumn &c : mappingColumns())
        if (applied(c.account))
            postings << Posting{code(c.account), c.label, c.side, amount(c.account)};
    for (const auto &[contribution, payable] : payables())
        if (applied(contribution) && !code(payable).isEmpty())
            postings << Posting{code(payable), extraLabel(payable), EntrySide::Credit, amount(contribution)};

    qint64 debit = 0, credit = 0;
    for (const Posting &p : postings)
        (p.side == EntrySide::Debit ? debit : credit) += p.amount;
    const qint64 difference = debit - credit;

    auto refuse = [&](const QStringList &reasons) {
        throw RuleError(QStringLiteral("La partida de planilla no cuadra con la configuración %1 (débito %2, crédito %3, diferencia %4):\n")
                            .arg(mapping.codconfig)
                            .arg(formatCents(debit), formatCents(credit), formatCents(difference))
                        + reasons.join(QLatin1Char('\n')));
    };
    if (!faults.isEmpty())
        refuse(faults);
    if (postings.isEmpty())
        refuse({QStringLiteral("La configuración no aplica ninguna columna.")});

    if (difference != 0) {
        // Which amounts of the payroll the mapping leaves out.
        QStringList missing;
        auto leftOut = [&](const QString &account) {
            if (!applied(account) && amount(account) != 0)
                missing << QStringLiteral("%1 (%2) no se aplica.").arg(account, formatCents(amount(account)));
        };
        if (!applied(QStringLiteral("col_devengado"))) {
            for (const QString &p : totalGroups()[0].parts) {
                if (p == u"col_importe_bruto")
                    continue;
                const bool inGross = (p == u"col_ordinario" || p == u"col_extraordinario") && applied(QStringLiteral("col_importe_bruto"));
                if (!inGross)
                    leftOut(p);
            }
        }
        if (!applied(QStringLiteral("col_total_deducido")))
            for (const QString &p : totalGroups()[2].parts)
                leftOut(p);
        leftOut(QStringLiteral("col_neto_a_recibir"));
        if (!missing.isEmpty())
            refuse(missing);

        // Every amount is there: what remains is the rounding of the
        // receipts themselves (each total is rounded on its own).
        const QString rounding = code(QStringLiteral("col_redondeo"));
        const bool withinRounding = std::llabs(difference) <= 3LL * amounts.lineCount;
        if (!withinRounding)
            refuse({QStringLiteral("Los importes guardados de los recibos no cuadran entre sí; recalcule la planilla.")});
        if (rounding.isEmpty())
            refuse({QStringLiteral("La diferencia es el redondeo de los recibos: indique la cuenta col_redondeo.")});
        postings << Posting{rounding, extraLabel(QStringLiteral("col_redondeo")), difference > 0 ? EntrySide::Credit : EntrySide::Debit,
                            std::llabs(difference)};
        (difference > 0 ? credit : debit) += std::llabs(difference);
    }

    JournalEntry e;
    e.idpla = amounts.idpla;
    e.date = amounts.date;
    e.title = amounts.title;
    e.codconfig = mapping.codconfig;
    e.mappingName = mapping.nombre;
    e.totalDebit = debit;
    e.totalCredit = credit;
    // One row per account and side, debits first, in the mapping's order.
    QList<JournalLine> debits, credits;
    for (const Posting &p : postings) {
        if (p.amount == 0)
            continue;
        // A negative total (corrections larger than the amount) belongs on
        // the other side.
        const EntrySide side = p.amount < 0 ? (p.side == EntrySide::Debit ? EntrySide::Credit : EntrySide::Debit) : p.side;
        const qint64 value = std::llabs(p.amount);
        QList<JournalLine> &rows = side == EntrySide::Debit ? debits : credits;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const JournalLine &l) { return l.account == p.account; });
        if (it == rows.end()) {
            rows << JournalLine{p.account, p.label, 0, 0};
            it = rows.end() - 1;
        } else {
            it->description += QStringLiteral(", ") + p.label;
        }
        (side == EntrySide::Debit ? it->debit : it->credit) += value;
    }
    // Rows on both sides of one account stay apart: the import reads them
    // as two movements.
    e.lines = debits + credits;
    e.totalDebit = e.totalCredit = 0;
    for (const JournalLine &l : e.lines) {
        e.totalDebit += l.debit;
        e.totalCredit += l.credit;
    }
    if (e.totalDebit != e.totalCredit)
        throw RuleError(QStringLiteral("La partida de planilla no cuadra (débito %1, crédito %2, diferencia %3).")
                            .arg(formatCents(e.totalDebit), formatCents(e.totalCredit), formatCents(e.totalDebit - e.totalCredit)));
    return e;
}

JournalEntry journalEntry(const QSqlDatabase &db, int idpla, int codconfig)
{
    const MappingRow mapping = readMapping(db, codconfig);
    return buildJournalEntry(readPayrollAmounts(db, idpla), mapping);
}

QString journalCsv(const JournalEntry &entry)
{
    QString out = journalCsvHeader().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    const QString date = entry.date.toString(Qt::ISODate);
    for (const JournalLine &l : entry.lines)
        out += QStringList{date, csvField(l.account), csvField(l.description), plainAmount(l.debit), plainAmount(l.credit),
                           csvField(entry.reference())}
                   .join(QLatin1Char(','))
               + QStringLiteral("\r\n");
    return out;
}

namespace {

void writeXlsx(const JournalEntry &entry, const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        throw RuleError(QStringLiteral("No se pudo crear el archivo %1.").arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Partida");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    const QStringList header = journalCsvHeader();
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c].toUtf8().constData(), bold);
    const QByteArray reference = entry.reference().toUtf8();
    lxw_row_t row = 1;
    for (const JournalLine &l : entry.lines) {
        lxw_datetime dt{entry.date.year(), entry.date.month(), entry.date.day(), 0, 0, 0.0};
        if (entry.date.isValid())
            worksheet_write_datetime(ws, row, 0, &dt, dateFormat);
        worksheet_write_string(ws, row, 1, l.account.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, row, 2, l.description.toUtf8().constData(), nullptr);
        // Whole cents over 100 give the same two-decimal number the CSV shows.
        worksheet_write_number(ws, row, 3, double(l.debit) / 100.0, money);
        worksheet_write_number(ws, row, 4, double(l.credit) / 100.0, money);
        worksheet_write_string(ws, row, 5, reference.constData(), nullptr);
        ++row;
    }
    worksheet_set_column(ws, 0, 0, 12, nullptr);
    worksheet_set_column(ws, 1, 1, 16, nullptr);
    worksheet_set_column(ws, 2, 2, 40, nullptr);
    worksheet_set_column(ws, 3, 4, 14, nullptr);
    worksheet_set_column(ws, 5, 5, 40, nullptr);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw RuleError(QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, reports::workbookErrorText(err)));
}

} // namespace

void exportJournal(const JournalEntry &entry, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx") {
        writeXlsx(entry, path);
        return;
    }
    if (suffix != u"csv")
        throw RuleError(QStringLiteral("El archivo debe terminar en .csv o .xlsx: %1").arg(path));
    saveFile(path, journalCsv(entry).toUtf8());
}

} // namespace nomivar::accounting
