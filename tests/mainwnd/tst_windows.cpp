// The About window and the splash.
#include "ground/ModMain.h"
#include "ground/Twips.h"
#include "mainwnd/frmAbout.h"
#include "mainwnd/frmSplash.h"
#include "support/TestSeams.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class tst_windows : public QObject
{
    Q_OBJECT
private slots:
    void init() { ModMain::resetState(); }

    void aboutTexts();
    void aboutClosesOnKey_data();
    void aboutClosesOnKey();
    void aboutDropFallsAndStartsAgain();

    void splashClosesItself();
};

void tst_windows::aboutTexts()
{
    frmAbout about;
    QCOMPARE(about.windowTitle(), QString("Tolvane Pellomir"));
    QCOMPARE(about.lblTitle->text(), QString("Pellomir System"));
    QVERIFY(about.lblTitle->font().bold());
    QCOMPARE(about.lblTitle->font().pointSize(), 12);
    QCOMPARE(about.lblVersion->text(), QString("Version 1.0"));
    QVERIFY(about.lblDescription->text().contains("Tolvane"));
    QVERIFY(about.cmdOK->isDefault());
    QVERIFY(!about.imgLogo->pixmap().isNull());
    QVERIFY(!about.imgDrop->pixmap().isNull());
    // The cover lies over the drop's path, in front of it.
    const QObjectList &kids = about.children();
    QVERIFY(kids.indexOf(about.lblCover) > kids.indexOf(about.imgDrop));
    QCOMPARE(about.size(), Twips::size(5730, 4305));
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

void tst_windows::aboutClosesOnKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void tst_windows::aboutClosesOnKey()
{
    QFETCH(int, key);
    frmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.tmrTimer->isActive());
    QTest::keyClick(&about, Qt::Key(key));
    QVERIFY(!about.isVisible());
    QVERIFY(!about.tmrTimer->isActive());
}

void tst_windows::aboutDropFallsAndStartsAgain()
{
    frmAbout about;
    about.show();
    const double first = 120 / frmAbout::kUnitY;
    QCOMPARE(about.dropTop(), first);
    QCOMPARE(about.tmrTimer->interval(), 50);
    for (int tick = 1; tick <= 30; ++tick) {
        about.tmrTimer_Timer();
        QCOMPARE(about.dropTop(), first + 40 * tick);
        QVERIFY(about.dropTop() < 1283);
    }
    // The 31st step would reach the cover's top edge: back to the top.
    about.tmrTimer_Timer();
    QCOMPARE(about.dropTop(), 82.0);
    QCOMPARE(about.imgDrop->y(), Twips::y(82 * frmAbout::kUnitY));
    for (int tick = 0; tick < 100; ++tick) {
        about.tmrTimer_Timer();
        QVERIFY(about.dropTop() < 1283);
    }
    QCOMPARE(about.imgDrop->x(), Twips::x(300));

    // Shown again: the drop starts from its first place.
    about.cmdOK->click();
    QVERIFY(!about.isVisible());
    about.show();
    QCOMPARE(about.dropTop(), first);
    QCOMPARE(about.imgDrop->y(), Twips::y(120));
}

void tst_windows::splashClosesItself()
{
    QPointer<frmSplash> splash = new frmSplash;
    QVERIFY(splash->Timer1->isActive());
    QCOMPARE(splash->Timer1->interval(), 2000);
    QVERIFY(!splash->Image3->pixmap().isNull());
    QCOMPARE(splash->Image3->size(), Twips::size(3600, 1560));
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    splash->Timer1_Timer();
    QVERIFY(!splash->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash.isNull());
}

QTEST_MAIN(tst_windows)
#include "tst_windows.moc"
