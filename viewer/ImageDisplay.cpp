/*
 * Holds stateless rules for the viewer's image display. decide chooses which file and which traces
 * to show for a chart, given which role files exist. The zoom helpers step, round, fit,
 * wheel-scale and toggle a zoom percentage, and move the scroll offset so that a point stays put.
 * Callers pass the current zoom in and get the next value back.
 */
#include "viewer/ImageDisplay.h"

#include <algorithm>
#include <iterator>

#include "viewer/Overlay.h"

#include <algorithm>
#include <cmath>

namespace ImageDisplay {

using namespace ImageFiles;

// Checks run in order: an unusable name gives NotAvailable, then a missing Front file gives
// FrontMissing. Only after both pass are the enabled flags set.
Decision decide(bool usableName, const std::array<bool, RoleCount> &exists, int code, const QString &imageMode)
{
    Decision d;
    d.code = code;
    d.imageMode = imageMode;
    if (!usableName) {
        d.outcome = Outcome::NotAvailable;
        return d;
    }
    const auto has = [&exists](Role r) { return exists[size_t(r)]; };
    if (!has(Front)) {
        d.outcome = Outcome::FrontMissing;
        return d;
    }

    d.outcome = Outcome::Show;
    d.enabled[0] = true;
    d.enabled[1] = has(TraceBlue) || has(TraceRed) || has(TraceBlack) || has(Prepared);
    d.enabled[2] = has(BackFirst) || has(BackSecond) || has(BackThird);
    d.enabled[3] = true;
    d.enabled[4] = true;

    // Asking for the back while already in Back mode (in any letter case) turns to the front
    // instead. For example, "back" with ShowBack loads Front, sets the mode to "Orig" and sets
    // backToggled.
    if (imageMode.toUpper() == QLatin1String("BACK") && code == ShowBack) {
        d.code = ShowFront;
        d.backToggled = true;
    }

    switch (d.code) {
    case ShowFront:
        d.load = Front;
        d.imageMode = QStringLiteral("Orig");
        break;
    // With neither a blue trace nor a Prepared file, load keeps the Decision's default, but the
    // mode still becomes "Overlay".
    case ShowOverlay:
        if (has(TraceBlue)) {
            // The red and black traces are only drawn together with the blue one.
            d.load = Front;
            d.traces.append(TraceBlue);
            if (has(TraceRed))
                d.traces.append(TraceRed);
            if (has(TraceBlack))
                d.traces.append(TraceBlack);
        } else if (has(Prepared)) {
            d.load = Prepared;
        }
        d.imageMode = QStringLiteral("Overlay");
        break;
    case ShowBack:
        // The first existing file among BackFirst, BackSecond and BackThird is taken, in that
        // order.
        for (Role r : {BackFirst, BackSecond, BackThird}) {
            if (has(r)) {
                d.load = r;
                break;
            }
        }
        d.imageMode = QStringLiteral("Back");
        break;
    // Any other code leaves load at its default and the mode as passed in.
    default:
        break;
    }
    return d;
}

Decision decide(const QString &fileName, const Found &found, int code, const QString &imageMode)
{
    // Reads each role's existence from found, so the other overload works on plain flags.
    std::array<bool, RoleCount> exists{};
    for (int r = 0; r < RoleCount; ++r)
        exists[size_t(r)] = found.exists(Role(r));
    return decide(isUsableName(fileName), exists, code, imageMode);
}

QRgb traceColour(Role trace)
{
    switch (trace) {
    case TraceBlue:
        return Overlay::traceColour(0, 255, 0);
    case TraceRed:
        return Overlay::traceColour(255, 0, 0);
    // Every role other than TraceBlue and TraceRed gets the third colour.
    default:
        return Overlay::traceColour(0, 0, 0);
    }
}

double zoomStep(double zoom, const QString &direction)
{
    // The direction is matched in any letter case. Any other word returns the zoom unchanged, as
    // does a step past the kZoomInBelow or kZoomOutAbove limit. The result is rounded to float
    // precision.
    const QString d = direction.toUpper();
    if (d == QLatin1String("UP")) {
        if (zoom < kZoomInBelow)
            return double(float(zoom + kZoomStep));
    } else if (d == QLatin1String("DOWN")) {
        if (zoom > kZoomOutAbove)
            return double(float(zoom - kZoomStep));
    }
    return zoom;
}

double commandZoomStep(double zoom, bool zoomIn)
{
    static constexpr double ladder[] = {4,  5,  6,  8,   10,  12,  15,  20,  25,  30,  35,  42,  50, 60,
                                        70, 85, 100, 125, 150, 200, 250, 300, 400, 500, 600, 700, 800};
    static_assert(ladder[0] == kCommandZoomMin && ladder[std::size(ladder) - 1] == kCommandZoomMax);
    // With this slack, zooming in from 99.995 counts it as 100 and returns 125.
    constexpr double slack = 0.01;   // a zoom a hair off a step counts as on it
    if (!std::isfinite(zoom))
        return zoomIn ? kCommandZoomMin : kCommandZoomMax;
    if (zoomIn) {
        for (double step : ladder) {
            if (step > zoom + slack)
                return step;
        }
        // Past the top step the zoom never drops: 900 stays 900.
        return std::max(zoom, kCommandZoomMax);
    }
    for (auto it = std::rbegin(ladder); it != std::rend(ladder); ++it) {
        if (*it < zoom - slack)
            return *it;
    }
    // Below the lowest step the zoom never rises: 3 stays 3.
    return std::min(zoom, kCommandZoomMin);
}

std::optional<qint16> roundZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return std::nullopt;
    // For example, 12.5 gives 12 and 13.5 gives 14.
    const double r = std::nearbyint(zoom);   // default rounding: halves to even
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return qint16(r);
}

double fitZoom(QSizeF image, QSizeF view)
{
    if (image.isEmpty() || view.isEmpty())
        return 0;
    // The smaller of the two ratios wins. An image of 2000 × 1000 in an 800 × 600 view gives
    // min(0.4, 0.6) × 100 = 40, which is then floored to three decimals and capped at
    // kFreeZoomMax.
    const double fit = 100 * std::min(view.width() / image.width(), view.height() / image.height());
    return std::min(kFreeZoomMax, std::floor(fit * 1000) / 1000);
}

double freeZoomFloor(double fit)
{
    // A fit below kZoomOutAbove becomes the floor, so the whole image can still be shown. A fit of
    // 0 (no image) falls back to kZoomOutAbove.
    return fit > 0 ? std::min(fit, kZoomOutAbove) : kZoomOutAbove;
}

double wheelZoom(double zoom, int angleDelta, double floor)
{
    if (angleDelta == 0 || !std::isfinite(zoom))
        return zoom;
    // Each 120 units of wheel turn multiplies the zoom by 1.25: 100 with +240 gives 156.25.
    const double next = zoom * std::pow(1.25, angleDelta / 120.0);
    if (angleDelta > 0)
        return zoom >= kFreeZoomMax ? zoom : std::min(next, kFreeZoomMax);
    // A zoom already at or below the floor is left as it is rather than raised.
    return zoom <= floor ? zoom : std::max(next, floor);
}

double toggledZoom(double zoom, double fit)
{
    // From actual size the zoom goes to fit, when the fit is known; from any other zoom it goes
    // back to actual size.
    return zoom == kActualSize && fit > 0 ? fit : kActualSize;
}

double anchoredScroll(double oldZoom, double newZoom, double anchor, double oldScroll)
{
    if (!(oldZoom > 0) || !std::isfinite(newZoom))
        return oldScroll;
    // This keeps the content point under the anchor fixed. With oldZoom 100, newZoom 200, anchor
    // 50 and scroll 100, the result is (100 + 50) × 2 − 50 = 250. An oldZoom that is not positive
    // leaves the scroll unchanged.
    return (oldScroll + anchor) * newZoom / oldZoom - anchor;
}

} // namespace ImageDisplay
