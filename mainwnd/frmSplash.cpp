/*
 * A frameless, always-on-top splash window that shows a logo in a fixed layout measured in twips,
 * centres itself when shown, and closes after two seconds. The constructor builds the raised outer
 * frame, a sunken inner box and the logo label, then starts a single-shot timer. The timer's
 * timeout runs Timer1_Timer, which closes the window, and WA_DeleteOnClose then deletes it.
 */
#include "mainwnd/frmSplash.h"

#include "ground/Twips.h"
#include "mainwnd/MainWndPictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

frmSplash::frmSplash(QWidget *parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A raised dialog border drawn by the frame itself: the window has no title bar.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    const int border = frameWidth();
    // Adding the border on both sides keeps the 4065 by 1980 twip inside area whole, whatever
    // width the line style draws.
    setFixedSize(Twips::size(4065, 1980) + QSize(2 * border, 2 * border));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Translating by the border makes the twip coordinates count from inside the raised edge.
    Frame1->setGeometry(Twips::rect(60, 0, 3960, 1950).translated(border, border));

    Image3 = new QLabel(Frame1);
    Image3->setObjectName(QStringLiteral("Image3"));
    const QRect logo = Twips::rect(180, 180, 3600, 1560);
    Image3->setGeometry(logo);
    Image3->setPixmap(MainWndPictures::render(MainWndPictures::kLogo, logo.size()));
    Image3->setAccessibleName(QStringLiteral("Tolvane"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Timer1->start();
}

void frmSplash::Timer1_Timer()
{
    Timer1->stop();
    close();
}

void frmSplash::showEvent(QShowEvent *event)
{
    // Centred on the screen the window appears on.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // With no parent and no primary screen the window keeps its default position.
    if (screen) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->geometry().center());
        move(r.topLeft());
    }
    QFrame::showEvent(event);
}
