// The image memory budget across viewers: which viewers give up their
// full-resolution pictures, and the budget's default.
#include "images/ImageBudget.h"
#include "images/ImageDecode.h"

#include <QtTest>

using ImageBudget::Holder;
Q_DECLARE_METATYPE(Holder)

class TestImageBudget : public QObject
{
    Q_OBJECT
private slots:
    void toShrink_data();
    void toShrink();
    void defaultBudget_data();
    void defaultBudget();
    void sharedPicturesCountedOnce();
};

void TestImageBudget::toShrink_data()
{
    QTest::addColumn<QList<Holder>>("holders");   // least recently shown first
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QList<int>>("expected");
    // Read each Holder as bytes held now, bytes once shrunk, and whether it is the active viewer,
    // and every row's answer follows: in "one over", 500 + 500 + 500 = 1500 is above 1400, and
    // shrinking index 0 leaves 10 + 500 + 500 = 1010, so only {0}.
    const Holder big{500, 10, false}, active{500, 10, true}, small{5, 10, false}, shrunk{10, 10, false};
    QTest::newRow("under the budget") << QList<Holder>{big, active} << qint64(2000) << QList<int>{};
    // 500 + 500 equals the budget of 1000, so a total exactly at the budget needs no shrinking.
    QTest::newRow("exactly at it") << QList<Holder>{big, active} << qint64(1000) << QList<int>{};
    QTest::newRow("one over: the oldest goes") << QList<Holder>{big, big, active} << qint64(1400) << QList<int>{0};
    QTest::newRow("as many as needed, oldest first")
        << QList<Holder>{big, big, big, active} << qint64(1100) << QList<int>{0, 1};
    QTest::newRow("never the active one, even alone past it") << QList<Holder>{active} << qint64(100) << QList<int>{};
    QTest::newRow("the active one first in the list is skipped")
        << QList<Holder>{active, big, big} << qint64(1100) << QList<int>{1};
    // Index 0 gains nothing (10 to 10) and index 1 would grow (5 to 10), so both are passed over;
    // shrinking index 2 takes 1015 down to 525, under 600.
    QTest::newRow("nothing to gain is left alone")
        << QList<Holder>{shrunk, small, big, active} << qint64(600) << QList<int>{2};
    // With a budget of 0 nothing can fit, so every inactive holder that gains is listed, in list
    // order.
    QTest::newRow("cannot fit: every other one shrinks")
        << QList<Holder>{big, shrunk, big, active} << qint64(0) << QList<int>{0, 2};
    QTest::newRow("no viewers") << QList<Holder>{} << qint64(0) << QList<int>{};
}

void TestImageBudget::toShrink()
{
    QFETCH(QList<Holder>, holders);
    QFETCH(qint64, budget);
    QFETCH(QList<int>, expected);
    QCOMPARE(ImageBudget::toShrink(holders, budget), expected);
}

void TestImageBudget::defaultBudget_data()
{
    // The rows expect a quarter of physical memory for 1 GiB, and this cap for 16 GiB and for 0,
    // the unknown size.
    const qint64 cap = qint64(ImageDecode::kAllocationLimitMB) * 1024 * 1024;
    const qint64 gib = qint64(1) << 30;
    QTest::addColumn<qint64>("physical");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("a quarter of 1 GiB") << gib << gib / 4;
    QTest::newRow("16 GiB: the allocation limit") << 16 * gib << cap;
    QTest::newRow("unknown: the allocation limit") << qint64(0) << cap;
}

void TestImageBudget::defaultBudget()
{
    QFETCH(qint64, physical);
    QFETCH(qint64, expected);
    QCOMPARE(ImageBudget::defaultBudget(physical), expected);
}

void TestImageBudget::sharedPicturesCountedOnce()
{
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const qint64 one = picture.sizeInBytes();
    // A copied QImage shares its pixel buffer, so distinctBytes must count that buffer once.
    const QImage shared = picture;   // as the cache and the pane hold it
    QImage drawnOn = picture;
    // Writing a pixel detaches the copy and gives it a buffer of its own, counted separately; the
    // null QImage adds nothing.
    drawnOn.setPixel(0, 0, qRgb(0, 0, 255));   // pixels of its own now
    QCOMPARE(ImageBudget::distinctBytes({}), 0);
    QCOMPARE(ImageBudget::distinctBytes({picture, shared, picture}), one);
    QCOMPARE(ImageBudget::distinctBytes({picture, shared, drawnOn, QImage()}), 2 * one);
    // The scaled copy has a quarter of the pixels, 50 x 25 x 4 = 5000 bytes against 20000.
    QCOMPARE(ImageBudget::distinctBytes({picture, picture.scaled(50, 25)}), one + one / 4);
}

QTEST_GUILESS_MAIN(TestImageBudget)
#include "tst_imagebudget.moc"
