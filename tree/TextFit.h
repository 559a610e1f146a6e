#pragma once
// Fitting a data value into the width of the place that shows it: a value is
// never cut silently. A number may first shrink its font to a readable minimum;
// what still does not fit, and any text longer than a sane length, is cut at
// its end with "…".
#include <QFont>
#include <QString>

namespace TextFit {

// Longest part of a data value that any place lays out: a label, a tree node,
// a tooltip, a status-bar panel, a window title or an accessible name. A cell
// can be megabytes long; the full value stays in Copy Data and the exports.
inline constexpr int kMaxShownChars = 256;
// The smallest point size a number shrinks to.
inline constexpr qreal kMinPointSize = 7;

// text cut to maxChars characters (the last of them "…"); shorter text as it is.
QString capLength(const QString &text, int maxChars = kMaxShownChars);

struct Fit {
    qreal pointSize = -1;   // the font size to show it in
    QString shown;          // what the label shows
    bool elided = false;    // shown lacks part of the value
};

// How text fits into width pixels in font. With shrink, the point size steps
// down by half points (not below minPointSize) until the text fits; what then
// still does not fit is elided at the end.
Fit fit(const QString &text, const QFont &font, int width, bool shrink, qreal minPointSize = kMinPointSize);

// The value (cut to kMaxShownChars) as rich text that shows every character as
// written (for tooltips, which take markup from anything that looks like it).
QString asPlainToolTip(const QString &text);

} // namespace TextFit
