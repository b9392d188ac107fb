// Public holidays and the business days that due dates fall on.
#include "base/core/holidays.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nomivar::calendar;

class TstCalendar : public QObject
{
    Q_OBJECT

private slots:
    void easter_data()
    {
        // Each row pairs a year with the Easter Sunday that easterSunday must return for it. The
        // rows include a Sunday in March and 25 April 2038, which is the latest date Easter can
        // fall on.
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("easter");
        QTest::newRow("2022") << 2022 << QDate(2022, 4, 17);
        QTest::newRow("2024 in March") << 2024 << QDate(2024, 3, 31);
        QTest::newRow("2025") << 2025 << QDate(2025, 4, 20);
        QTest::newRow("2026") << 2026 << QDate(2026, 4, 5);
        QTest::newRow("2038 latest") << 2038 << QDate(2038, 4, 25);
    }
    void easter()
    {
        QFETCH(int, year);
        QTEST(easterSunday(year), "easter");
    }

    void businessDays_data()
    {
        QTest::addColumn<QDate>("day");
        // The rows mix weekends and fixed and movable holidays with days that must stay working.
        // Easter Monday and 24 December are expected to be business days, while Holy Thursday and
        // Good Friday are not.
        QTest::addColumn<bool>("business");
        QTest::newRow("ordinary Thursday") << QDate(2026, 3, 26) << true;
        QTest::newRow("Saturday") << QDate(2026, 3, 28) << false;
        QTest::newRow("Holy Thursday 2026") << QDate(2026, 4, 2) << false;
        QTest::newRow("Good Friday 2026") << QDate(2026, 4, 3) << false;
        QTest::newRow("Easter Monday works") << QDate(2026, 4, 6) << true;
        QTest::newRow("1 May") << QDate(2026, 5, 1) << false;
        // The 30 June holiday moves to a Monday. Tuesday 30 June 2026 moves it back to Monday 29,
        // which leaves the 30th working. Friday 30 June 2028 moves it on to Monday 3 July. Monday
        // 30 June 2025 keeps it where it is.
        QTest::newRow("30 June on Tuesday moves to Monday 29") << QDate(2026, 6, 29) << false;
        QTest::newRow("so the 30th itself works") << QDate(2026, 6, 30) << true;
        QTest::newRow("30 June on Friday moves to Monday 3 July") << QDate(2028, 7, 3) << false;
        QTest::newRow("30 June on Monday stays") << QDate(2025, 6, 30) << false;
        QTest::newRow("15 September") << QDate(2026, 9, 15) << false;
        QTest::newRow("20 October") << QDate(2027, 10, 20) << false;
        QTest::newRow("1 November") << QDate(2027, 11, 1) << false;
        QTest::newRow("24 December keeps its morning") << QDate(2026, 12, 24) << true;
        QTest::newRow("Christmas") << QDate(2026, 12, 25) << false;
        QTest::newRow("New Year") << QDate(2027, 1, 1) << false;
    }
    void businessDays()
    {
        QFETCH(QDate, day);
        QTEST(isBusinessDay(day), "business");
    }

    // Payments move back, filings move forward.
    void dueDates_data()
    {
        // The payment column comes from businessDayOnOrBefore and the filing column from
        // businessDayOnOrAfter. Traced for Holy Week: Friday 3 April 2026 is Good Friday. Stepping
        // back skips Holy Thursday the 2nd and lands on Wednesday the 1st. Stepping forward skips
        // the weekend and lands on Easter Monday the 6th, which is a working day.
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QDate>("payment");
        QTest::addColumn<QDate>("filing");
        QTest::newRow("business day stays") << QDate(2026, 12, 15) << QDate(2026, 12, 15) << QDate(2026, 12, 15);
        QTest::newRow("Sunday") << QDate(2024, 12, 15) << QDate(2024, 12, 13) << QDate(2024, 12, 16);
        QTest::newRow("Christmas Friday") << QDate(2026, 12, 25) << QDate(2026, 12, 24) << QDate(2026, 12, 28);
        QTest::newRow("Holy Week") << QDate(2026, 4, 3) << QDate(2026, 4, 1) << QDate(2026, 4, 6);
        // Friday 1 January 2027 steps back to Thursday 31 December and forward past the weekend to
        // Monday 4 January.
        QTest::newRow("New Year after a weekend") << QDate(2027, 1, 1) << QDate(2026, 12, 31) << QDate(2027, 1, 4);
    }
    void dueDates()
    {
        QFETCH(QDate, due);
        QTEST(businessDayOnOrBefore(due), "payment");
        QTEST(businessDayOnOrAfter(due), "filing");
    }

    void tenthBusinessDay_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("tenth");
        // Tracing December 2026: the 1st to the 4th give four days and the 7th to the 11th bring
        // the count to nine, so Monday the 14th is the tenth. April 2022 skips the 14th and 15th
        // (Holy Thursday and Good Friday) and reaches ten on Monday the 18th.
        QTest::newRow("December 2026 starts on Tuesday") << 2026 << 12 << QDate(2026, 12, 14);
        QTest::newRow("January 2027 starts on a holiday") << 2027 << 1 << QDate(2027, 1, 15);
        QTest::newRow("April 2022 with Holy Week") << 2022 << 4 << QDate(2022, 4, 18);
        QTest::newRow("May 2026 starts on a holiday Friday") << 2026 << 5 << QDate(2026, 5, 15);
    }
    void tenthBusinessDay()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        // Asks for the tenth business day, counted from the first day of the given month.
        QTEST(nthBusinessDay(year, month, 10), "tenth");
    }
};

QTEST_GUILESS_MAIN(TstCalendar)
#include "tst_calendar.moc"
