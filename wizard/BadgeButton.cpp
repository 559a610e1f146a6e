/*
 * Draws a wizard badge from an SVG resource picked by its Badge value and makes it act as a push
 * button. The constructor chooses the resource and the word, keeps the renderer as a child object,
 * and takes strong focus so the keyboard can reach it. paintEvent renders the picture over the
 * whole widget, or a disc with the word when the resource does not load, then adds the style's
 * focus frame. keyPressEvent turns Return and Enter into clicks.
 */
#include "wizard/BadgeButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>

namespace {
// A value outside the enum gets an empty path, which leaves the renderer invalid and so selects
// the fallback drawing.
QString resourceFor(BadgeButton::Badge badge)
{
    switch (badge) {
    case BadgeButton::Badge::Ok: return QStringLiteral(":/wizard/ok.svg");
    case BadgeButton::Badge::Quit: return QStringLiteral(":/wizard/quit.svg");
    case BadgeButton::Badge::NewRoot: return QStringLiteral(":/wizard/newroot.svg");
    }
    return QString();
}
} // namespace

BadgeButton::BadgeButton(Badge badge, QWidget *parent)
    : QAbstractButton(parent), m_badge(badge)
{
    // Parented to the button, so it is freed with it.
    m_renderer = new QSvgRenderer(resourceFor(badge), this);
    const QString word = wordFor(badge);
    setText(word);
    setAccessibleName(word);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QString BadgeButton::wordFor(Badge badge)
{
    switch (badge) {
    case Badge::Ok: return QStringLiteral("Ok");
    case Badge::Quit: return QStringLiteral("Quit");
    case Badge::NewRoot: return QStringLiteral("New Root");
    }
    // Reached only for a value outside the enum; the badge then has empty text and an empty
    // accessible name.
    return QString();
}

QSize BadgeButton::sizeHint() const { return QSize(64, 64); }

void BadgeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    // A pressed badge sinks by a pixel.
    if (isDown())
        area.translate(1, 1);
    if (m_renderer->isValid()) {
        m_renderer->render(&p, area);
    } else {
        // Without the picture the word still shows on a plain disc.
        p.setBrush(palette().button());
        p.setPen(palette().color(QPalette::ButtonText));
        // Inset by a pixel so the pen's outline stays inside the widget.
        p.drawEllipse(area.adjusted(1, 1, -1, -1));
        p.drawText(area, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void BadgeButton::keyPressEvent(QKeyEvent *event)
{
    // Space is handled by the base class (press, then click on release).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // Auto-repeats are skipped, so holding the key clicks once; the accepted event does not
        // reach the parent dialog.
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
