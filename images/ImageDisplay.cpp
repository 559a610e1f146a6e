/*
 * Holds the pane's decisions and arithmetic as free functions with no shared state. Mode names and
 * button codes convert both ways. decide turns which chart files exist, the pressed button and the
 * shown mode into one file to load and the traces to draw over it. The remaining functions place
 * the picture, bound scrolling and step or fit the zoom, so the viewer can call decide first, load
 * what it names, then use the geometry as the user scrolls and zooms.
 */
#include "images/ImageDisplay.h"

#include <algorithm>
#include <iterator>

#include "images/Overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ImageDisplay {

using namespace ImageFiles;

QString modeName(Mode mode)
{
    switch (mode) {
    case Mode::Front:
        return QStringLiteral("Orig");
    case Mode::Overlay:
        return QStringLiteral("Overlay");
    case Mode::Back:
        return QStringLiteral("Back");
    case Mode::None:
        break;
    }
    // Mode::None leaves the switch and gets the empty name.
    return QString();
}

Mode modeFromName(const QString &name)
{
    // Only the three shown modes are tried, so an empty or unknown name gives None.
    for (Mode m : kModes) {
        if (name.compare(modeName(m), Qt::CaseInsensitive) == 0)
            return m;
    }
    return Mode::None;
}

QString kindName(Mode mode)
{
    return mode == Mode::Front ? QStringLiteral("Front") : modeName(mode);
}

Mode modeOfCode(int code)
{
    switch (code) {
    case 2:
        return Mode::Front;
    case 3:
        return Mode::Overlay;
    case 4:
        return Mode::Back;
    default:
        return Mode::None;
    }
}

int codeOfMode(Mode mode)
{
    // Mode counts from None at 0, so this gives Front 2, Overlay 3 and Back 4, the inverse of
    // modeOfCode.
    return mode == Mode::None ? 0 : 1 + int(mode);
}

Decision decide(bool usableName, const std::array<bool, RoleCount> &exists, Mode wanted, Mode onShow)
{
    Decision d;
    // Starting from onShow makes the early returns, and a request of None, keep the mode on
    // display.
    d.mode = onShow;
    // Both early returns leave every mode unavailable, zoom off and load at RoleCount, so the pane
    // stays empty.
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
    d.available.set(Mode::Front, true);
    d.available.set(Mode::Overlay, has(TraceBlue) || has(Prepared));
    d.available.set(Mode::Back, has(BackFirst) || has(BackSecond) || has(BackThird));
    d.available.zoom = true;

    // The back button toggles back to the front while the back is on show.
    if (onShow == Mode::Back && wanted == Mode::Back)
        wanted = Mode::Front;

    switch (wanted) {
    case Mode::Front:
        d.load = Front;
        break;
    case Mode::Overlay:
        // The blue trace takes precedence over a prepared overlay; the front is loaded and the
        // traces are drawn on it.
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
        break;
    case Mode::Back:
        // The first back found in this order is loaded.
        for (Role r : {BackFirst, BackSecond, BackThird}) {
            if (has(r)) {
                d.load = r;
                break;
            }
        }
        break;
    // Availability is already set here, but mode and load stay as they were.
    case Mode::None:
        return d;
    }
    d.mode = wanted;
    return d;
}

Decision decide(const QString &fileName, const Found &found, Mode wanted, Mode onShow)
{
    std::array<bool, RoleCount> exists{};
    for (int r = 0; r < RoleCount; ++r)
        exists[size_t(r)] = found.exists(Role(r));
    return decide(isUsableName(fileName), exists, wanted, onShow);
}

QPoint pictureOffset(QSize view, QSize picture, QPoint scroll)
{
    // View 800 and picture 600 give offset 100, centred; picture 1000 gives minus the scroll.
    const auto axis = [](int v, int p, int s) { return p < v ? (v - p) / 2 : -s; };
    return {axis(view.width(), picture.width(), scroll.x()), axis(view.height(), picture.height(), scroll.y())};
}

QSize scrollRange(QSize view, QSize picture)
{
    // A picture 1000 wide in a view 800 wide can scroll 200; a smaller picture gives 0.
    return {std::max(0, picture.width() - view.width()), std::max(0, picture.height() - view.height())};
}

QRgb traceColour(Role trace)
{
    switch (trace) {
    case TraceBlue:
        return Overlay::traceColour(0, 255, 0);
    case TraceRed:
        return Overlay::traceColour(255, 0, 0);
    // TraceBlack and any other role land here.
    default:
        return Overlay::traceColour(0, 0, 0);
    }
}

double zoomStep(double zoom, const QString &direction)
{
    const QString d = direction.toUpper();
    if (d == QLatin1String("UP")) {
        // Passing through float rounds the sum to single precision; 299 still gives 302.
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
    // Zooming in from 99.995 skips 100 and gives 125, since 100 is not above 100.005.
    constexpr double slack = 0.01;   // a zoom a hair off a step counts as on it
    if (!std::isfinite(zoom))
        return zoomIn ? kCommandZoomMin : kCommandZoomMax;
    if (zoomIn) {
        for (double step : ladder) {
            if (step > zoom + slack)
                return step;
        }
        // Past the last step the zoom is at least 800; a zoom already above 800 stays.
        return std::max(zoom, kCommandZoomMax);
    }
    for (auto it = std::rbegin(ladder); it != std::rend(ladder); ++it) {
        if (*it < zoom - slack)
            return *it;
    }
    return std::min(zoom, kCommandZoomMin);
}

std::optional<qint16> roundZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return std::nullopt;
    // 42.5 gives 42 and 43.5 gives 44.
    const double r = std::nearbyint(zoom);   // default rounding: halves to even
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return qint16(r);
}

double fitZoom(QSizeF image, QSizeF view)
{
    if (image.isEmpty() || view.isEmpty())
        return 0;
    const double fit = 100 * std::min(view.width() / image.width(), view.height() / image.height());
    // A 7200-pixel image in a 300-pixel view fits at 4.1666..., floored to 4.166.
    return std::min(kFreeZoomMax, std::floor(fit * 1000) / 1000);
}

int rowsInView(double zoomPercent, double viewTop, int viewHeight)
{
    if (!(zoomPercent > 0) || !std::isfinite(zoomPercent) || !(viewTop >= 0) || !std::isfinite(viewTop)
        || viewHeight <= 0)
        return 0;
    // Zoom 50, viewTop 100 and height 300 give ceil(400 x 100 / 50) = 800 rows.
    const double rows = std::ceil((viewTop + viewHeight) * 100 / zoomPercent);
    return rows < double(std::numeric_limits<int>::max()) ? int(rows) : 0;
}

double freeZoomFloor(double fit)
{
    // Fit 30 gives 30, fit 60 gives 45, and fit 0 (no image) gives 45.
    return fit > 0 ? std::min(fit, kZoomOutAbove) : kZoomOutAbove;
}

double wheelZoom(double zoom, int angleDelta, double floor)
{
    if (angleDelta == 0 || !std::isfinite(zoom))
        return zoom;
    // One notch (120) multiplies by 1.25 and minus one notch by 0.8; fractions of a notch scale in
    // between.
    const double next = zoom * std::pow(1.25, angleDelta / 120.0);
    if (angleDelta > 0)
        return zoom >= kFreeZoomMax ? zoom : std::min(next, kFreeZoomMax);
    return zoom <= floor ? zoom : std::max(next, floor);
}

double toggledZoom(double zoom, double fit)
{
    return zoom == kActualSize && fit > 0 ? fit : kActualSize;
}

double anchoredScroll(double oldZoom, double newZoom, double anchor, double oldScroll)
{
    if (!(oldZoom > 0) || !std::isfinite(newZoom))
        return oldScroll;
    // Old 100, new 200, anchor 50, scroll 0: (0 + 50) x 2 - 50 = 50, so image point 50 stays under
    // the anchor.
    return (oldScroll + anchor) * newZoom / oldZoom - anchor;
}

} // namespace ImageDisplay
