/*
 * Cuts values to a shown length and fits them into a pixel width. capLength bounds the character
 * count; fit caps first, then may step the font down, then elides at the end; asPlainToolTip wraps
 * the capped text as escaped rich text.
 */
#include "tree/TextFit.h"

#include <QFontMetrics>

namespace TextFit {

namespace {

const QChar kEllipsis(0x2026);

int advance(const QFont &font, const QString &text) { return QFontMetrics(font).horizontalAdvance(text); }

QFont atSize(QFont font, qreal pointSize)
{
    font.setPointSizeF(pointSize);
    return font;
}

// Cut at the end until text plus "…" fits; a lone "…" when nothing does.
QString elideEnd(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    int low = 0, high = int(text.size());
    while (low < high) {
        // Rounding up keeps mid above low so the search always ends: with low 3 and high 4, mid is
        // 4, not 3.
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + kEllipsis) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    int keep = low;
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate())
        --keep;   // never split a character in two
    return text.left(keep) + kEllipsis;
}

} // namespace

QString capLength(const QString &text, int maxChars)
{
    if (maxChars < 1 || text.size() <= maxChars)
        return text;
    // One place is left for the ellipsis: a cap of 256 keeps 255 characters and then "…".
    int keep = maxChars - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + kEllipsis;
}

Fit fit(const QString &text, const QFont &font, int width, bool shrink, qreal minPointSize)
{
    Fit result;
    result.pointSize = font.pointSizeF();
    const QString capped = capLength(text);
    result.elided = capped.size() != text.size();
    QFont shownFont = font;
    if (shrink && result.pointSize > 0) {
        while (advance(shownFont, capped) > width && result.pointSize > minPointSize) {
            // Half-point steps clamped at the floor: from 9 points the sizes tried are 8.5, 8, 7.5
            // and 7.
            result.pointSize = std::max(minPointSize, result.pointSize - 0.5);
            shownFont = atSize(font, result.pointSize);
        }
    }
    if (advance(shownFont, capped) <= width) {
        result.shown = capped;
        return result;
    }
    // A capped value already ends in "…", so that one is dropped before elideEnd adds its own.
    result.shown = elideEnd(result.elided ? capped.chopped(1) : capped, shownFont, width);
    result.elided = true;
    return result;
}

QString asPlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Spaces and line breaks kept as written; long values still wrap.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + capLength(text).toHtmlEscaped()
           + QStringLiteral("</p>");
}

} // namespace TextFit
