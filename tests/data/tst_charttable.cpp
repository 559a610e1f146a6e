// The compact chart table gives back exactly the records it was built from.
#include "data/ChartTable.h"

#include <QtTest>

class tst_charttable : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void emptyTable();
};

static ChartRecord sampleRecord(int n)
{
    ChartRecord r;
    r.strClientID = QStringLiteral("TOL%1").arg(n);
    r.strMeterID = QStringLiteral("00%1").arg(n);
    r.strDescription = QStringLiteral("Inlet \"A\", Café ✓");
    r.dblOrificeSize = 1.25 * n;
    r.lngChartNo = -n;
    r.strDateOn = QStringLiteral("12/30/2023");
    r.strTimeOn = QStringLiteral("9:05");
    r.lngIntegCount = n * 1000;
    r.dblVolume = 0.1;
    r.strGLCode = QStringLiteral("GL-%1").arg(n);
    r.strField0 = r.strMeterID + QLatin1Char(' ');
    r.strField1 = QStringLiteral("mixed Case");
    return r;
}

void tst_charttable::roundTrip()
{
    QList<ChartRecord> records{sampleRecord(1), sampleRecord(2), sampleRecord(3)};
    // A row with more than 64 KiB of text takes the wide path.
    records[1].strFileName = QString(70000, QLatin1Char('x'));
    records[2].strField1 = QStringLiteral("MIXED CASE");
    const auto table = ChartTable::fromRecords(records);
    QCOMPARE(table->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(table->record(i), records[i]);
    QCOMPARE(table->text(1, TextField::FileName).size(), 70000);
    QCOMPARE(table->utf8(0, TextField::Description), QByteArrayView(records[0].strDescription.toUtf8()));
    QCOMPARE(table->number(1, NumberField::OrificeSize), 2.5);
    QCOMPARE(table->whole(2, WholeField::IntegCount), 3000);
    QCOMPARE(table->groupValue(0, 0), QStringLiteral("001 "));
    QCOMPARE(table->groupValue(0, 3), QString());
    QVERIFY(table->sameGroupValue(0, 1, 1));
    QVERIFY(!table->sameGroupValue(1, 2, 1));  // letter case counts
    QVERIFY(!table->sameGroupValue(0, 1, 0));
    QVERIFY(table->sameText(0, 2, TextField::DateOn));
    QVERIFY(!table->sameText(0, 2, TextField::ClientID));
}

void tst_charttable::emptyTable()
{
    QVERIFY(ChartTable().isEmpty());
    const auto table = ChartTable::fromRecords({});
    QCOMPARE(table->count(), 0);
}

QTEST_APPLESS_MAIN(tst_charttable)
#include "tst_charttable.moc"
