#pragma once
// Places and sizes of the windows are given in twips (1/1440 inch) and colours as
// 32-bit values red + 256 * green + 65536 * blue. These turn them into pixels by
// the screen's logical resolution and into QColor.
#include <QColor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>

namespace Twips {

inline double dpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
inline double dpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
inline int x(double twips) { return int(std::lround(twips * dpiX() / 1440.0)); }
inline int y(double twips) { return int(std::lround(twips * dpiY() / 1440.0)); }
inline QSize size(double w, double h) { return QSize(x(w), y(h)); }
inline QRect rect(double left, double top, double w, double h) { return QRect(x(left), y(top), x(w), y(h)); }
inline double toTwipsX(int px) { return px * 1440.0 / dpiX(); }
inline double toTwipsY(int px) { return px * 1440.0 / dpiY(); }

// A colour value red + 256 * green + 65536 * blue.
inline QColor color(quint32 value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

} // namespace Twips
