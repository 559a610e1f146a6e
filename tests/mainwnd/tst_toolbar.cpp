// The toolbar: its buttons, pictures and highlighting.
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Twips.h"
#include "mainwnd/frmToolBar.h"
#include "support/TestSeams.h"

#include <QAction>
#include <QtTest>

class tst_toolbar : public QObject
{
    Q_OBJECT
private slots:
    void init() { ModMain::resetState(); ModMain::resetWindowRefs(); }

    void toolbarButtons();
    void highlightFollowsMouse();
    void disabledButtonCountsAsSurface();
    void buttonFollowsItsAction();
};

namespace {

// A mouse move without a button held, delivered as the window system would
// (a disabled widget passes it on to its parent).
void moveOver(QWidget *widget, QPoint pos = QPoint(5, 5))
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

void tst_toolbar::toolbarButtons()
{
    frmToolBar toolBar;
    QCOMPARE(ModMain::gfrmToolBar.data(), &toolBar);
    QCOMPARE(toolBar.height(), Twips::y(510) + 2 * toolBar.frameWidth());
    const QStringList tips{"Open New Data File", "Open Viewer", "Show Original Image", "Show Differential Overlay",
                           "Show Back of Image", "Zoom Into Image", "Zoom Out of Image"};
    const int lefts[] = {0, 960, 1920, 2880, 4080, 5760, 6720};
    const int normal[] = {102, 104, 116, 112, 118, 106, 108};
    for (int i = 0; i < 7; ++i) {
        QAbstractButton *b = toolBar.cmdToolBar[i];
        QVERIFY(b);
        QCOMPARE(b->toolTip(), tips[i]);
        QCOMPARE(b->accessibleName(), tips[i]);
        QVERIFY(b->isEnabled());
        QCOMPARE(b->geometry(), Twips::rect(lefts[i], 0, 950, 495).translated(toolBar.frameWidth(), toolBar.frameWidth()));
        QCOMPARE(toolBar.pictureShown(i), normal[i]);
        QVERIFY2(!b->icon().isNull(), "picture drawn");
        // The picture fits the button, the large chart discs scaled down.
        QVERIFY(b->iconSize().width() <= b->width() && b->iconSize().height() <= b->height());
    }
    QCOMPARE(toolBar.hotButton(), qint16(0));
}

void tst_toolbar::highlightFollowsMouse()
{
    frmToolBar toolBar;
    toolBar.resize(Twips::x(8000), toolBar.height());
    toolBar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolBar));

    moveOver(toolBar.cmdToolBar[3]);
    QCOMPARE(toolBar.hotButton(), qint16(3));
    QCOMPARE(toolBar.pictureShown(3), 111);

    moveOver(toolBar.cmdToolBar[4]);
    QCOMPARE(toolBar.hotButton(), qint16(4));
    QCOMPARE(toolBar.pictureShown(4), 117);
    QCOMPARE(toolBar.pictureShown(3), 112);
    for (int i : {0, 1, 2, 5, 6})
        QCOMPARE(toolBar.pictureShown(i), int(frmToolBar::kNormalPicture[i]));

    // The bare surface right of the last button.
    moveOver(&toolBar, QPoint(toolBar.width() - 5, toolBar.height() / 2));
    QCOMPARE(toolBar.hotButton(), qint16(-1));
    QCOMPARE(toolBar.pictureShown(4), 118);
}

void tst_toolbar::disabledButtonCountsAsSurface()
{
    frmToolBar toolBar;
    toolBar.resize(Twips::x(8000), toolBar.height());
    toolBar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolBar));
    moveOver(toolBar.cmdToolBar[2]);
    QCOMPARE(toolBar.pictureShown(2), 115);
    toolBar.cmdToolBar[3]->setEnabled(false);
    moveOver(toolBar.cmdToolBar[3]);
    QCOMPARE(toolBar.hotButton(), qint16(-1));
    QCOMPARE(toolBar.pictureShown(2), 116);
    QCOMPARE(toolBar.pictureShown(3), 112);
}

// An image button takes its state from its command's action and keeps its own
// picture (the highlighted one as the icon's active mode) and tooltip; a click
// runs the command once and leaves the button as the action says.
void tst_toolbar::buttonFollowsItsAction()
{
    frmToolBar toolBar;
    QPixmap other(8, 8);
    other.fill(Qt::green);
    QAction action(QIcon(other), QStringLiteral("&Original"));
    action.setToolTip(QStringLiteral("menu tip"));
    action.setCheckable(true);
    toolBar.setButtonAction(frmToolBar::ShowFront, &action);
    QAbstractButton *b = toolBar.cmdToolBar[frmToolBar::ShowFront];
    const auto keepsItsLook = [&] {
        QCOMPARE(b->toolTip(), QStringLiteral("Show Original Image"));
        QVERIFY(!b->icon().availableSizes(QIcon::Active).isEmpty());
        QCOMPARE(toolBar.pictureShown(frmToolBar::ShowFront), 116);
    };
    keepsItsLook();
    action.setChecked(true);
    QVERIFY(b->isChecked());
    action.setEnabled(false);
    QVERIFY(!b->isEnabled());
    action.setToolTip(QStringLiteral("another tip"));
    keepsItsLook();

    action.setEnabled(true);
    int runs = 0;
    connect(&action, &QAction::triggered, &toolBar, [&] {
        ++runs;
        action.setChecked(true);   // the command decides: it stays on
    });
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QVERIFY(b->isChecked());
    keepsItsLook();
}

QTEST_MAIN(tst_toolbar)
#include "tst_toolbar.moc"
