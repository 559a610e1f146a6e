// The compact chart table gives back exactly the records it was built from.
#include "data/ChartTable.h"
#include "support/RecordBuilder.h"

#include <QtTest>

class tst_charttable : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void emptyTable();
};

// Builds a record that touches text, number, whole-number and group fields. The description holds
// a quote, a comma and non-ASCII characters, and the numbers depend on n, so the rows differ from
// each other.
static ChartRecord sampleRecord(int n)
{
    return RecordBuilder()
        .client(QStringLiteral("TOL%1").arg(n))
        .byMeter(QStringLiteral("00%1").arg(n))
        .set(TextField::Description, QStringLiteral("Inlet \"A\", Café ✓"))
        .set(NumberField::OrificeSize, 1.25 * n)
        .chartNo(-n)
        .day(QStringLiteral("12/30/2023"))
        .time(QStringLiteral("9:05"))
        .set(WholeField::IntegCount, n * 1000)
        .set(NumberField::Volume, 0.1)
        .set(TextField::GLCode, QStringLiteral("GL-%1").arg(n))
        .group(QStringLiteral("mixed Case"), 1);
}

void tst_charttable::roundTrip()
{
    QList<ChartRecord> records{sampleRecord(1), sampleRecord(2), sampleRecord(3)};
    // A row with more than 64 KiB of text takes the wide path.
    records[1].strFileName = QString(70000, QLatin1Char('x'));
    // Row 2's group value in slot 1 now differs from row 1's in letter case only, which the
    // sameGroupValue check below expects to count as different.
    records[2].strField1 = QStringLiteral("MIXED CASE");
    const auto table = ChartTable::fromRecords(records);
    QCOMPARE(table->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(table->record(i), records[i]);
    QCOMPARE(table->text(1, TextField::FileName).size(), 70000);
    QCOMPARE(table->utf8(0, TextField::Description), QByteArrayView(records[0].strDescription.toUtf8()));
    QCOMPARE(table->number(1, NumberField::OrificeSize), 2.5);
    QCOMPARE(table->whole(2, WholeField::IntegCount), 3000);
    // The meter id 001 comes back in slot 0 with one blank after it; slot 3 is unused and gives a
    // null string.
    QCOMPARE(table->groupValue(0, 0), QStringLiteral("001 "));
    QCOMPARE(table->groupValue(0, 3), QString());
    QVERIFY(table->sameGroupValue(0, 1, 1));
    QVERIFY(!table->sameGroupValue(1, 2, 1));  // letter case counts
    // Slot 0 holds each row's own meter id, and those ids differ between rows 0 and 1.
    QVERIFY(!table->sameGroupValue(0, 1, 0));
    QVERIFY(table->sameText(0, 2, TextField::DateOn));
    QVERIFY(!table->sameText(0, 2, TextField::ClientID));
}

void tst_charttable::emptyTable()
{
    // A default table is empty, and fromRecords on an empty list still returns a table, one that
    // counts zero rows.
    QVERIFY(ChartTable().isEmpty());
    const auto table = ChartTable::fromRecords({});
    QCOMPARE(table->count(), 0);
}

QTEST_APPLESS_MAIN(tst_charttable)
#include "tst_charttable.moc"
