// Rows put physically in sorted order read back as the order mapped them, with
// each row's text following the one before.
#include "data/RowOrder.h"

#include <QRandomGenerator>
#include <QtTest>
#include <numeric>

// Runs RowOrder::applyOrder on fixtures from makeRows, then checks each row's slot texts, its two
// number fields and where its text now starts in the buffer.
class tst_roworder : public QObject
{
    Q_OBJECT
private slots:
    void sameRowsInNewOrder_data();
    void sameRowsInNewOrder();
};

namespace {

// A table of n rows whose slots hold distinct text; every wideEvery-th row
// holds more than 64 KiB.
struct Fixture {
    // One buffer that holds the slot texts of every row back to back.
    LargeArray<char> text;
    ChartTable::RowVector rows;
    ChartTable::WideVector wide;
};

// Appends each row's slots to the shared buffer. row.start is the buffer size before the row, the
// ends count bytes from start and add up slot by slot, and row.end keeps only their low 16 bits.
// With wideEvery 7, rows 1, 8, 15 and so on get 70000 extra bytes in slot 3. With wideEvery 0 the
// short-circuit skips the modulo.
Fixture makeRows(int n, int wideEvery, QRandomGenerator &random)
{
    Fixture f;
    for (int i = 0; i < n; ++i) {
        ChartTable::Row row;
        row.start = f.text.size();
        row.number[0] = i;
        row.whole[1] = -i;
        ChartTable::WideEnds ends{};
        quint32 end = 0;
        for (int s = 0; s < ChartTable::kTextSlotCount; ++s) {
            QByteArray cell = QByteArray::number(i) + ':' + QByteArray::number(s);
            if (wideEvery && i % wideEvery == 1 && s == 3)
                cell += QByteArray(70000, 'w');
            cell += QByteArray(int(random.bounded(12)), char('a' + s % 26));
            // About one cell in five is emptied, so some slots end where the slot before them
            // ended.
            if (random.bounded(5) == 0)
                cell.clear();
            for (char c : cell)
                f.text.push_back(c);
            end += quint32(cell.size());
            ends[size_t(s)] = end;
            row.end[size_t(s)] = quint16(end);
        }
        // A row over 0xFFFF bytes keeps its full ends in wide. row.wide is the size after the
        // push, so the first wide row stores 1.
        if (end > 0xFFFF) {
            f.wide.push_back(ends);
            row.wide = quint32(f.wide.size());
        }
        f.rows.push_back(row);
    }
    return f;
}

QList<QByteArray> slotsOf(const char *text, const ChartTable::WideVector &wide, const ChartTable::Row &r)
{
    QList<QByteArray> out;
    for (int s = 0; s < ChartTable::kTextSlotCount; ++s)
        out.append(ChartTable::slotText(text, wide, r, s).toByteArray());
    return out;
}

} // namespace

void tst_roworder::sameRowsInNewOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("wideEvery");
    QTest::addColumn<int>("shape");  // 0 shuffled, 1 reversed, 2 as it is
    QTest::newRow("one row") << 1 << 0 << 0;
    QTest::newRow("in order already") << 50 << 3 << 2;
    QTest::newRow("fewer rows than passes") << 5 << 0 << 1;
    QTest::newRow("shuffled") << 3000 << 0 << 0;
    QTest::newRow("reversed") << 3000 << 0 << 1;
    QTest::newRow("shuffled, wide rows") << 40 << 7 << 0;
}

void tst_roworder::sameRowsInNewOrder()
{
    QFETCH(int, rows);
    QFETCH(int, wideEvery);
    QFETCH(int, shape);
    // Seeding from the data row's own parameters makes each case repeat exactly.
    QRandomGenerator random(quint32(rows + wideEvery));
    Fixture f = makeRows(rows, wideEvery, random);
    ChartTable::OrderVector order;
    order.resize(size_t(rows));
    std::iota(order.begin(), order.end(), 0u);
    if (shape == 1)
        std::reverse(order.begin(), order.end());
    else if (shape == 0)
        std::shuffle(order.begin(), order.end(), random);

    std::vector<QList<QByteArray>> expected;
    std::vector<double> numbers;
    // Entry i of order names the old row meant for position i, so expected[i] holds that old row's
    // texts and number.
    for (quint32 from : order) {
        expected.push_back(slotsOf(f.text.data(), f.wide, f.rows[from]));
        numbers.push_back(f.rows[from].number[0]);
    }
    const size_t textSize = f.text.size();

    RowOrder::applyOrder(f.text, f.rows, f.wide, order);
    // applyOrder uses up the order vector and leaves it empty.
    QVERIFY(order.empty());
    QCOMPARE(f.rows.size(), size_t(rows));
    QCOMPARE(f.text.size(), textSize);
    // next is where row i must start if the rows' text is packed back to back in the new order.
    quint64 next = 0;
    for (int i = 0; i < rows; ++i) {
        const ChartTable::Row &r = f.rows[size_t(i)];
        QCOMPARE(r.start, next);
        QCOMPARE(slotsOf(f.text.data(), f.wide, r), expected[size_t(i)]);
        QCOMPARE(r.number[0], numbers[size_t(i)]);
        QCOMPARE(r.whole[1], qint32(-numbers[size_t(i)]));
        // The row's length is the offset of its last slot from start plus that slot's size.
        next += quint64(ChartTable::slotText(f.text.data(), f.wide, r, ChartTable::kTextSlotCount - 1).size())
            + quint64(ChartTable::slotText(f.text.data(), f.wide, r, ChartTable::kTextSlotCount - 1).data()
                      - (f.text.data() + r.start));
    }
    // The last row ends exactly at the old text size, so no byte was lost or left between rows.
    QCOMPARE(next, quint64(textSize));
}

QTEST_GUILESS_MAIN(tst_roworder)
#include "tst_roworder.moc"
