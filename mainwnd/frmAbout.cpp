/*
 * Builds the About dialog and animates the drop picture beside the logo. Every widget is placed in
 * twips on a fixed-size window, and a 50 ms timer moves imgDrop down in vertical units until it
 * wraps back near the top. defaultInstance keeps one dialog for all showings. showEvent resets the
 * drop, centres the window and starts the timer, hideEvent stops it, and paintEvent draws the
 * etched rule after the dialog's own painting.
 */
#include "mainwnd/frmAbout.h"

#include "ground/Twips.h"
#include "mainwnd/MainWndPictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
QPointer<frmAbout> &theInstance()
{
    // QPointer clears itself when the dialog is deleted, for example along with its parent, so
    // defaultInstance then builds a new one instead of returning a dangling pointer.
    static QPointer<frmAbout> instance;
    return instance;
}
} // namespace

frmAbout *frmAbout::defaultInstance(QWidget *parent)
{
    QPointer<frmAbout> &instance = theInstance();
    // The parent only counts on the first call; later calls return the existing window whatever
    // parent they pass.
    if (!instance)
        instance = new frmAbout(parent);
    return instance;
}

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Tolvane Pellomir"));
    setFixedSize(Twips::size(5730, 4305));
    // The logo is navy and the etched rule grey and white: the window keeps its
    // light colours whatever palette the desktop brings.
    setPalette(lightPalette());

    imgDrop = new QLabel(this);
    imgDrop->setObjectName(QStringLiteral("imgDrop"));
    imgDrop->setScaledContents(true);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(Twips::rect(1080, 120, 2760, 1305));
    imgLogo->setPixmap(MainWndPictures::render(MainWndPictures::kName, imgLogo->size()));
    imgLogo->setAccessibleName(QStringLiteral("Tolvane"));

    // The drop slides behind this patch of background before it starts again.
    lblCover = new QLabel(this);
    lblCover->setObjectName(QStringLiteral("lblCover"));
    lblCover->setGeometry(Twips::rect(120, 1860, 795, 675));
    lblCover->setAutoFillBackground(true);
    lblCover->setBackgroundRole(QPalette::Window);

    lblTitle = new QLabel(QStringLiteral("Pellomir System"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(Twips::rect(1110, 1620, 3885, 300));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    // Room for the larger text on screens with large fonts.
    lblTitle->resize(lblTitle->width(), std::max(lblTitle->height(), lblTitle->sizeHint().height()));

    lblVersion = new QLabel(QStringLiteral("Version 1.0"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(Twips::rect(1110, 2040, 3885, 225));
    lblVersion->resize(lblVersion->width(), std::max(lblVersion->height(), lblVersion->sizeHint().height()));

    lblDescription = new QLabel(
        QStringLiteral("Tolvane, a gas-measurement and production-accounting firm, brings you this "
                       "system to look through the charts it has read and integrated for you."),
        this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setGeometry(Twips::rect(1110, 2385, 3885, 1170));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips::rect(4260, 3840, 1260, 345));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // Keeps lblCover at the top of the stacking order, so the drop passing under it is hidden
    // rather than drawn over it.
    lblCover->raise();

    tmrTimer = new QTimer(this);
    tmrTimer->setObjectName(QStringLiteral("tmrTimer"));
    tmrTimer->setInterval(50);
    connect(tmrTimer, &QTimer::timeout, this, &frmAbout::tmrTimer_Timer);

    // 120 twips / 1.448818 is about 82.83 units, just below kDropRestart (82).
    mdblDropTop = kDropFirstTwips / kUnitY;
    placeDrop();
}

frmAbout::~frmAbout() = default;

QPalette frmAbout::lightPalette()
{
    QPalette pal(QColor(0xef, 0xef, 0xef), QColor(0xef, 0xef, 0xef));
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    return pal;
}

// Closing by accept hides the dialog, so hideEvent stops the timer.
void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::tmrTimer_Timer()
{
    // Starting from 82.83, thirty steps of 40 reach 1282.83, still under kDropBottom. The 31st
    // tick resets the top to 82 instead of drawing at 1322.83, so one fall takes about 1.55 s.
    mdblDropTop += kDropStep;
    if (mdblDropTop >= kDropBottom)
        mdblDropTop = kDropRestart;
    placeDrop();
}

void frmAbout::placeDrop()
{
    // Converts units back to twips, e.g. 82 × 1.448818 ≈ 118.8. The pixmap is rendered again only
    // when the rectangle's size differs from the label's, as on the first call; otherwise the
    // label is only moved.
    const QRect r = Twips::rect(300, mdblDropTop * kUnitY, 405, 585);
    if (imgDrop->size() != r.size())
        imgDrop->setPixmap(MainWndPictures::render(MainWndPictures::kDrop, r.size()));
    imgDrop->setGeometry(r);
}

void frmAbout::showEvent(QShowEvent *event)
{
    // Every showing starts the animation again from the drop's first place.
    mdblDropTop = kDropFirstTwips / kUnitY;
    placeDrop();
    cmdOK->setFocus();
    // Uses the parent's screen when there is a parent, else the primary screen. With no screen at
    // all the window stays where it is.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    // Started only here, so the drop moves only while the window is shown.
    tmrTimer->start();
    QDialog::showEvent(event);
}

void frmAbout::hideEvent(QHideEvent *event)
{
    tmrTimer->stop();
    QDialog::hideEvent(event);
}

void frmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Etched rule above the button: a grey line with a white one right under it.
    QPainter painter(this);
    const int y = Twips::y(3705);
    painter.setPen(QPen(Twips::color(0x808080), 1));
    // The white line starts 15 twips further right and one pixel lower, which gives the etched
    // look.
    painter.drawLine(Twips::x(90), y, Twips::x(5654), y);
    painter.setPen(QPen(Twips::color(0xFFFFFF), 1));
    painter.drawLine(Twips::x(105), y + 1, Twips::x(5654), y + 1);
}
