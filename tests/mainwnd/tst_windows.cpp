// The About window and the splash.
#include "ground/ModMain.h"
#include "ground/Twips.h"
#include "mainwnd/frmAbout.h"
#include "mainwnd/frmSplash.h"
#include "support/Contrast.h"
#include "support/TestSeams.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class tst_windows : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function, so state left in ModMain by one test cannot carry into the
    // next.
    void init() { ModMain::resetState(); }

    void aboutTexts();
    void aboutClosesOnKey_data();
    void aboutClosesOnKey();
    void aboutDropFallsAndStartsAgain();
    void aboutReadableUnderADarkPalette();

    void splashClosesItself();
};

// Under a dark desktop palette the About window keeps its light face: the navy
// logo and every text read on it, the OK button too.
void tst_windows::aboutReadableUnderADarkPalette()
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkDesktopPalette());
    // The guard restores the old palette on every exit, including the early return a failing
    // QVERIFY makes, so later tests never inherit the dark palette.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    frmAbout about;
    const QColor background = about.palette().color(QPalette::Window);
    // Each label's text colour is measured against the About window's own Window colour, not the
    // application palette. A failure message reads like "lblTitle: 3.2:1".
    for (QLabel *label : {about.lblTitle, about.lblVersion, about.lblDescription}) {
        const double ratio = contrast(label->palette().color(QPalette::WindowText), background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(label->objectName()).arg(ratio, 0, 'f', 1)));
    }
    const QPalette &button = about.cmdOK->palette();
    QVERIFY(contrast(button.color(QPalette::ButtonText), button.color(QPalette::Button)) >= 4.5);
    // The logo's letters: its most common solid colour.
    const QImage logo = about.imgLogo->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Only fully opaque pixels are counted, so the transparent background and the blended edges of
    // anti-aliased shapes cannot outvote the solid letter colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            if (qAlpha(logo.pixel(x, y)) == 255)
                ++counts[logo.pixel(x, y)];
    // This check must come before constBegin(): on an empty hash, constBegin() equals constEnd()
    // and reading its key() is undefined.
    QVERIFY(!counts.isEmpty());
    // Keeps the colour with the highest count. On a tie, the colour met first in QHash's
    // unspecified iteration order wins.
    QRgb letters = counts.constBegin().key();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > counts.value(letters))
            letters = it.key();
    const double ratio = contrast(QColor(letters), background);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("logo %1 on %2: %3:1")
                                          .arg(QColor(letters).name(), background.name()).arg(ratio, 0, 'f', 1)));
}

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
    // Among sibling widgets, a later entry in children() is drawn above an earlier one, so this
    // order puts the cover in front of the drop.
    QVERIFY(kids.indexOf(about.lblCover) > kids.indexOf(about.imgDrop));
    QCOMPARE(about.size(), Twips::size(5730, 4305));
    // The window flags may request neither a minimise nor a maximise button.
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

void tst_windows::aboutClosesOnKey_data()
{
    // The key is stored as an int and cast back to Qt::Key in the test, with one row per closing
    // key.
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
    // The drop animation starts when the window is shown. Closing must stop the timer as well as
    // hide the window, so no tick fires on a hidden window.
    QVERIFY(about.tmrTimer->isActive());
    QTest::keyClick(&about, Qt::Key(key));
    QVERIFY(!about.isVisible());
    QVERIFY(!about.tmrTimer->isActive());
}

void tst_windows::aboutDropFallsAndStartsAgain()
{
    frmAbout about;
    about.show();
    // dropTop() counts in units of kUnitY, while the widget's position is given in twips. The drop
    // starts at 120 twips.
    const double first = 120 / frmAbout::kUnitY;
    QCOMPARE(about.dropTop(), first);
    QCOMPARE(about.tmrTimer->interval(), 50);
    for (int tick = 1; tick <= 30; ++tick) {
        // The slot is called directly instead of waiting on the 50 ms timer, so each step is
        // exact: after tick n the top is first + 40·n.
        about.tmrTimer_Timer();
        QCOMPARE(about.dropTop(), first + 40 * tick);
        QVERIFY(about.dropTop() < 1283);
    }
    // The 31st step would reach the cover's top edge: back to the top.
    about.tmrTimer_Timer();
    // The wrap goes to 82, not back to the first position 120/kUnitY, and the widget's y follows
    // at 82 units converted through kUnitY.
    QCOMPARE(about.dropTop(), 82.0);
    QCOMPARE(about.imgDrop->y(), Twips::y(82 * frmAbout::kUnitY));
    // A hundred more steps cross several wraps; at no step may the drop reach 1283.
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
    // The splash has no parent. A QPointer becomes null when its object is deleted, which is how
    // the test sees the splash free itself.
    QPointer<frmSplash> splash = new frmSplash;
    QVERIFY(splash->Timer1->isActive());
    QCOMPARE(splash->Timer1->interval(), 2000);
    QVERIFY(!splash->Image3->pixmap().isNull());
    QCOMPARE(splash->Image3->size(), Twips::size(3600, 1560));
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    // The slot is called directly instead of waiting out the 2000 ms interval.
    splash->Timer1_Timer();
    QVERIFY(!splash->isVisible());
    // Delivers pending deleteLater() requests now, so a splash that scheduled its own deletion is
    // gone before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash.isNull());
}

// QTEST_MAIN creates the QApplication and runs each private slot, calling init() before each one.
QTEST_MAIN(tst_windows)
#include "tst_windows.moc"
