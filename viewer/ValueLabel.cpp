/*
 * Keeps the full value apart from the text shown: setValue and each resize call refit, which asks
 * TextFit for a point size and the text shown at the width textWidth gives, always starting from
 * the font held at construction.
 */
#include "viewer/ValueLabel.h"

#include "tree/TextFit.h"

ValueLabel::ValueLabel(const QString &what, Kind kind, QWidget *parent) : QLabel(parent), m_kind(kind)
{
    setTextFormat(Qt::PlainText);
    setAccessibleName(what);
    setAccessibleDescription(what);
    // Captured once, so fonts set by refit never become the starting point and shrinking never
    // compounds.
    m_baseFont = font();
}

int ValueLabel::textWidth() const
{
    int width = contentsRect().width() - 2 * margin();
    // A framed label with left or right aligned text keeps half an "x" clear.
    if (indent() >= 0)
        width -= indent();
    else if (frameWidth() > 0 && (alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        width -= QFontMetrics(m_baseFont).horizontalAdvance(QLatin1Char('x')) / 2;
    return std::max(0, width);
}

void ValueLabel::setValue(const QString &value)
{
    m_value = value;
    // The description keeps the unchanging "what", so the name is rebuilt from it on each value.
    const QString what = accessibleDescription();
    setAccessibleName(value.isEmpty() ? what : what + QStringLiteral(": ") + TextFit::capLength(value));
    setToolTip(TextFit::asPlainToolTip(value));
    refit();
}

void ValueLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ValueLabel::refit()
{
    const TextFit::Fit fit = TextFit::fit(m_value, m_baseFont, textWidth(), m_kind == Number);
    QFont shown = m_baseFont;
    if (fit.pointSize > 0)
        shown.setPointSizeF(fit.pointSize);
    // Set only on a change, sparing a relayout on each resize.
    if (shown != font())
        setFont(shown);
    if (text() != fit.shown)
        setText(fit.shown);
}
