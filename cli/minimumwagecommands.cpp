/*
 * Runs `payroll minimum-wage ID`: fetches the minimum-wage review of one payroll and prints either
 * a notice that a non-SALARIOS payroll is not reviewed, or a line counting the receipts below the
 * minimum for the review's year, followed by each of the review's text lines.
 */
#include "cli/cli.h"
#include "payroll/core/minimumwage.h"

using namespace nomivar;
using namespace nomivar::cli;

namespace {

int payrollMinimumWage(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const payroll::MinimumWageReview review = payroll::reviewMinimumWage(ctx.session, id);
    // This branch and the full listing both exit with 0.
    if (!review.salaryPayroll) {
        ctx.out << QStringLiteral("La planilla %1 no es de SALARIOS: no se revisa el salario mínimo.\n").arg(id);
        return 0;
    }
    ctx.out << QStringLiteral("Planilla %1, año %2: %3 recibos bajo el salario mínimo.\n").arg(id).arg(review.year).arg(review.below.size());
    for (const QString &line : review.texts())
        ctx.out << line << "\n";
    // The list informs; finding lines below the minimum is not a failure.
    return 0;
}

const Registrar registrar{
    Command{{QStringLiteral("payroll"), QStringLiteral("minimum-wage")},
            QStringLiteral("payroll minimum-wage ID: los recibos cuyo pago ordinario no alcanza el salario mínimo de los días pagados"
                           " y el factor de horas extra menor que 1.5"),
            true, payrollMinimumWage, {}},
};

} // namespace
