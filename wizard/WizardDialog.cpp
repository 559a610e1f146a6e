/*
 * Shared look and behaviour of the wizard dialogs. The constructor fixes palette, font and size in
 * twips, then centres the window; it is centred again on each show. The add helpers create child
 * widgets placed through Twips and grow them to fit their text. Escape is consumed in
 * keyPressEvent, so reject is left to closes from outside, and it hands those to the subclass's
 * quitFromWindowSystem.
 */
#include "wizard/WizardDialog.h"
#include "ground/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

namespace {
constexpr quint32 kBackground = 0x00A3A594;
}

QColor WizardDialog::backgroundColor() { return Twips::color(kBackground); }

QColor WizardDialog::textColor() { return Qt::black; }

void WizardDialog::placeTw(QWidget *widget, double left, double top, double width, double height)
{
    widget->setGeometry(Twips::rect(left, top, width, height));
}

void WizardDialog::widenToText(QWidget *widget)
{
    // sizeHint width is the room the text needs; the widget only grows, and only to the right,
    // since resize keeps the top-left corner.
    const int needed = widget->sizeHint().width();
    if (needed > widget->width())
        widget->resize(needed, widget->height());
}

WizardDialog::WizardDialog(const QString &objectName, double widthTw, double heightTw, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(objectName);
    setWindowTitle(QString());
    setModal(true);
    // The background is fixed, so the text colours are too: black reads on it
    // whatever palette the desktop brings (a dark one would give light text).
    QPalette pal = palette();
    pal.setColor(QPalette::Window, backgroundColor());
    pal.setColor(QPalette::WindowText, textColor());
    // The entry boxes too: light boxes with black text, as on a light desktop.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    pal.setColor(QPalette::Text, textColor());
    pal.setColor(QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60));
    pal.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    pal.setColor(QPalette::ButtonText, textColor());
    pal.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x60, 0x60, 0x60));
    setPalette(pal);
    setWindowIcon(QApplication::windowIcon());
    // Without autofill the Window colour set above would not be painted behind the children.
    setAutoFillBackground(true);
    QFont f = font();
    f.setPointSizeF(8.25);
    setFont(f);
    // The layout is absolute, in twips, so the dialog is given one size and cannot be resized.
    setFixedSize(Twips::size(widthTw, heightTw));
    // Centring needs the final size, so it comes after setFixedSize.
    centreOnScreen();
}

QLabel *WizardDialog::addLabel(QWidget *parent, const QString &objectName, const QString &text, double left,
                               double top, double width, double height, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(alignment);
    QRect r = Twips::rect(left, top, width, height);
    const int needed = label->sizeHint().width();
    if (needed > r.width()) {
        const int extra = needed - r.width();
        // Extra width goes away from the aligned side. Right-aligned labels grow leftward,
        // stopping at x 0. Centred ones split it, so extra 7 gives 3 on the left and 4 on the
        // right. Left-aligned ones grow to the right.
        if (alignment & Qt::AlignRight)
            r.setLeft(std::max(0, r.left() - extra));
        else if (alignment & Qt::AlignHCenter)
            r.adjust(-extra / 2, 0, extra - extra / 2, 0);
        else
            r.setRight(r.right() + extra);
    }
    label->setGeometry(r);
    return label;
}

QLabel *WizardDialog::addHeading(const QString &text, double left, double top, double width, double height)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblTitle"));
    QFont f = label->font();
    f.setPointSizeF(9.75);
    f.setBold(true);
    label->setFont(f);
    QRect r = Twips::rect(left, top, width, height);
    // The heading keeps its left edge and only widens to fit the bold text.
    r.setWidth(std::max(r.width(), label->sizeHint().width()));
    label->setGeometry(r);
    return label;
}

QFrame *WizardDialog::addLine(const QString &objectName, double fromX, double toX, double y, const QColor &color)
{
    auto *line = new QFrame(this);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::NoFrame);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, color);
    line->setPalette(pal);
    line->setAutoFillBackground(true);
    // Each line is a one-pixel-high filled frame; its width is taken from the two converted end
    // points.
    line->setGeometry(Twips::x(fromX), Twips::y(y), Twips::x(toX) - Twips::x(fromX), 1);
    return line;
}

void WizardDialog::addEtchedRule(double fromX, double toX, double darkY, double lightY)
{
    addLine(QStringLiteral("Line2"), fromX, toX, darkY, palette().color(QPalette::WindowText));
    QFrame *light = addLine(QStringLiteral("Line1"), fromX, toX, lightY, Qt::white);
    // Both lines land on neighbouring pixel rows at any resolution.
    QFrame *dark = findChild<QFrame *>(QStringLiteral("Line2"));
    // If rounding puts the light line at or above the dark one, it is moved to the row just below
    // it.
    if (dark && light->y() <= dark->y())
        light->move(light->x(), dark->y() + 1);
}

void WizardDialog::reject()
{
    // Reached only when the window is closed from outside (Escape is swallowed).
    quitFromWindowSystem();
}

void WizardDialog::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape is swallowed; with modifiers it reaches QDialog as usual.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WizardDialog::showEvent(QShowEvent *event)
{
    centreOnScreen();
    QDialog::showEvent(event);
}

void WizardDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The fixed dialog border: two pixels, raised.
    QPainter p(this);
    // Drawn after the base paint so the raised frame lies over the filled background.
    qDrawWinPanel(&p, rect(), palette(), false);
}

void WizardDialog::centreOnScreen()
{
    // Falls back to the primary screen when the window has none yet; with neither, the position is
    // left alone.
    const QScreen *s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect r(QPoint(0, 0), size());
    r.moveCenter(s->geometry().center());
    move(r.topLeft());
}
