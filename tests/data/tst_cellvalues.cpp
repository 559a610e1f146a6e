// Reading cells as numbers, whole numbers, dates and times, and ranking a
// column's values by the kind they share.
#include "data/CellValues.h"
#include "data/ChartSort.h"

#include <QtTest>

// Registers ChartSort::Kind with the meta-type system so that a QTest data column can hold it and
// QFETCH can read it back.
Q_DECLARE_METATYPE(ChartSort::Kind)

class tst_cellvalues : public QObject
{
    Q_OBJECT
private slots:
    void decimal_data();
    void decimal();
    void whole_data();
    void whole();
    void ranking_data();
    void ranking();
};

// Rows expect parseDecimal to accept an optional sign, a leading or trailing point, blanks around
// the number and an exponent. They expect it to refuse commas, inner blanks, hex, inf and nan, an
// exponent with no digits, a value that overflows a double, and empty text.
void tst_cellvalues::decimal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QByteArray("42") << true << 42.0;
    QTest::newRow("fraction") << QByteArray("1.250") << true << 1.25;
    QTest::newRow("negative") << QByteArray("-30.5") << true << -30.5;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7.0;
    QTest::newRow("leading point") << QByteArray(".5") << true << 0.5;
    QTest::newRow("trailing point") << QByteArray("12.") << true << 12.0;
    QTest::newRow("blanks around") << QByteArray("  3.5\t") << true << 3.5;
    QTest::newRow("exponent") << QByteArray("1.5e3") << true << 1500.0;
    QTest::newRow("long mantissa") << QByteArray("0.1000000000000000055511151231257827") << true << 0.1;
    // Twenty digits are more than a signed 64-bit integer holds, yet the text is still expected to
    // read as the nearest double.
    QTest::newRow("many digits") << QByteArray("12345678901234567890") << true << 12345678901234567890.0;
    QTest::newRow("leading zeros") << QByteArray("0007") << true << 7.0;
    QTest::newRow("text") << QByteArray("abc") << false << 0.0;
    QTest::newRow("trailing text") << QByteArray("12x") << false << 0.0;
    QTest::newRow("thousands comma") << QByteArray("1,234") << false << 0.0;
    QTest::newRow("decimal comma") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("two points") << QByteArray("1.2.3") << false << 0.0;
    QTest::newRow("inner blank") << QByteArray("1 2") << false << 0.0;
    QTest::newRow("sign only") << QByteArray("-") << false << 0.0;
    QTest::newRow("point only") << QByteArray(".") << false << 0.0;
    QTest::newRow("bad exponent") << QByteArray("1e") << false << 0.0;
    QTest::newRow("hex") << QByteArray("0x1F") << false << 0.0;
    QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
    QTest::newRow("nan") << QByteArray("nan") << false << 0.0;
    QTest::newRow("overflow") << QByteArray("1e400") << false << 0.0;
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
}

// v starts at -1 and is compared only when parsing succeeds, so what parseDecimal leaves in v
// after a refusal is not checked.
void tst_cellvalues::decimal()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double v = -1;
    QCOMPARE(CellValues::parseDecimal(text, v), ok);
    if (ok)
        QCOMPARE(v, value);
}

void tst_cellvalues::whole_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("whole");
    QTest::newRow("half down to even") << 12.5 << true << 12;
    QTest::newRow("half up to even") << 13.5 << true << 14;
    QTest::newRow("negative half") << -2.5 << true << -2;
    QTest::newRow("below half") << 7.49 << true << 7;
    QTest::newRow("above half") << 7.51 << true << 8;
    QTest::newRow("largest") << 2147483647.0 << true << 2147483647;
    QTest::newRow("rounds to largest") << 2147483647.4 << true << 2147483647;
    QTest::newRow("rounds past largest") << 2147483647.5 << false << 0;
    // Written as int(-2147483647 - 1) so that the value streamed into the int column has type int;
    // the literal -2147483648 would negate 2147483648, which does not fit in an int, so its type
    // would differ from the column's.
    QTest::newRow("smallest") << -2147483648.0 << true << int(-2147483647 - 1);
    QTest::newRow("below smallest") << -2147483649.0 << false << 0;
    QTest::newRow("huge") << 3e10 << false << 0;
}

// As in decimal(), w is compared only when toWhole reports success.
void tst_cellvalues::whole()
{
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(int, whole);
    qint32 w = -1;
    QCOMPARE(CellValues::toWhole(value, w), ok);
    if (ok)
        QCOMPARE(w, whole);
}

// rankValues gives each value a dense rank: equal values share a rank and no gaps are left. It
// also reports the one kind it read the column as.
void tst_cellvalues::ranking_data()
{
    // values -> kind and rank of each value (equal ranks: equal in the sort).
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<ChartSort::Kind>("kind");
    QTest::addColumn<QList<int>>("ranks");
    using K = ChartSort::Kind;
    // "9" and "9.0" are equal as numbers, so both get rank 1; -1 is 0, 10 is 2 and 100 is 3.
    QTest::newRow("numbers") << QStringList{"10", "9", "100", "9.0", "-1"} << K::Number << QList<int>{2, 1, 3, 1, 0};
    QTest::newRow("month first dates") << QStringList{"01/02/2024", "12/30/2023", "1/3/24", "02/01/2024"}
                                       << K::Date << QList<int>{1, 0, 2, 3};
    // 13/01/2024 can only be day first, so the whole column is read day first: 02/01 is 2 January
    // (0), 13/01 is 13 January (1) and 01/02 is 1 February (2).
    QTest::newRow("day first when needed") << QStringList{"02/01/2024", "13/01/2024", "01/02/2024"} << K::Date
                                           << QList<int>{0, 1, 2};
    // ISO dates and day-month-name-year dates mix in one Date column, and month names match in any
    // case: 30-Dec-2023, 2023-12-31, 2024-01-02, then 05-jan-2024.
    QTest::newRow("iso and month names") << QStringList{"2024-01-02", "30-Dec-2023", "2023-12-31", "05-jan-2024"}
                                         << K::Date << QList<int>{2, 0, 1, 3};
    // The ranks order 30, then 99, then 29, which is the order that reading 30 to 99 as 1930 to
    // 1999 and 29 as 2029 gives.
    QTest::newRow("two-digit years") << QStringList{"1/1/30", "1/1/29", "1/1/99"} << K::Date << QList<int>{0, 2, 1};
    // A date without a time ranks before the same date with one. On one date, 9:05 ranks before
    // 10:30 by clock value, not by text.
    QTest::newRow("dates with times") << QStringList{"1/2/2024 10:30:00", "1/2/2024 9:05:00", "1/1/2024"} << K::Date
                                      << QList<int>{2, 1, 0};
    QTest::newRow("times") << QStringList{"10:30", "9:05", "09:05:30", "23:59"} << K::Time << QList<int>{2, 0, 1, 3};
    // 12:15 AM is just after midnight (0), 11:59am comes next (1), 12:00 PM is noon (2) and 1:00
    // PM is 13:00 (3). The suffix may be lower case and may follow the time without a blank.
    QTest::newRow("times with am pm") << QStringList{"12:15 AM", "1:00 PM", "11:59am", "12:00 PM"} << K::Time
                                      << QList<int>{0, 3, 1, 2};
    QTest::newRow("text ignores case") << QStringList{"beta", "Alpha", "alpha", "BETA", "gamma"} << K::Text
                                       << QList<int>{1, 0, 0, 1, 2};
    // Case folding reaches É, so "Éclair" and "éclair" share rank 2. Yet they still rank after
    // "Zeta", so the folded text is ordered by character code, not by a language's collation.
    QTest::newRow("non-ascii text") << QStringList{"Éclair", "éclair", "Zeta", "eagle"} << K::Text
                                    << QList<int>{2, 2, 1, 0};
    // One value that is not a number turns the column into text, where "10" ranks before "9".
    QTest::newRow("mixed kinds are text") << QStringList{"10", "9", "x"} << K::Text << QList<int>{0, 1, 2};
    // 30 February does not exist, so the column is read as text and "01/01/2024" ranks before it.
    QTest::newRow("impossible date is text") << QStringList{"02/30/2024", "01/01/2024"} << K::Text
                                             << QList<int>{1, 0};
    // A value that is empty or only blanks counts as empty and takes rank 0. The kind stays Number
    // because the other values decide it.
    QTest::newRow("blanks are empty, first") << QStringList{"5", "  ", "-2", ""} << K::Number
                                             << QList<int>{2, 0, 1, 0};
    // One unreadable value in ten keeps the column a Number column, and "n/a" takes the last rank,
    // after every number.
    QTest::newRow("one in ten unreadable goes last")
        << QStringList{"3", "n/a", "1", "2", "4", "5", "6", "7", "8", "9"} << K::Number
        << QList<int>{2, 9, 0, 1, 3, 4, 5, 6, 7, 8};
    // 24:00 is not a valid hour, so the column falls back to text.
    QTest::newRow("hour out of range is text") << QStringList{"24:00", "1:00"} << K::Text << QList<int>{1, 0};
}

void tst_cellvalues::ranking()
{
    QFETCH(QStringList, values);
    QFETCH(ChartSort::Kind, kind);
    QFETCH(QList<int>, ranks);
    // The views below point into these byte arrays, so utf8 must stay alive and unchanged while
    // rankValues runs.
    std::vector<QByteArray> utf8;
    for (const QString &v : values)
        utf8.push_back(v.toUtf8());
    std::vector<QByteArrayView> views(utf8.begin(), utf8.end());
    // found starts as Empty, so the kind compared below is the one rankValues reported, except
    // where Empty is itself the expected kind.
    ChartSort::Kind found = ChartSort::Kind::Empty;
    const std::vector<quint32> got = ChartSort::rankValues(views, &found);
    QCOMPARE(found, kind);
    QCOMPARE(QList<int>(got.begin(), got.end()), ranks);
}

// No QCoreApplication is created; these tests need no event loop.
QTEST_APPLESS_MAIN(tst_cellvalues)
#include "tst_cellvalues.moc"
