#pragma once
// What the viewer's image pane shows for a chart: the front ("Orig"), the
// front with its traces drawn over it ("Overlay") or the back ("Back"). The
// decision depends only on which of the chart's files exist, the button pressed
// and the mode on display, so it is worked out here, apart from the widgets,
// and the viewer carries it out.
#include "images/ImageFiles.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

namespace ImageDisplay {

// The display modes: nothing shown yet, the front, the front with its traces
// drawn over it, the back. The toolbar, the commands and the decision below
// all speak of these.
enum class Mode : int { None, Front, Overlay, Back };
inline constexpr int kModeCount = 4;
inline constexpr Mode kModes[] = {Mode::Front, Mode::Overlay, Mode::Back};

// The mode's name as the window keeps it ("Orig", "Overlay", "Back", empty
// for none), and back from such a name in any letter case.
QString modeName(Mode mode);
Mode modeFromName(const QString &name);
// What the status bar and screen readers call the mode ("Front", ...).
QString kindName(Mode mode);

// The image buttons' codes (2 front, 3 overlay, 4 back) as modes; None for
// any other code.
Mode modeOfCode(int code);
int codeOfMode(Mode mode);

// Which modes the chart on show can show, and whether it can zoom.
struct Availability {
    std::array<bool, kModeCount> modes{};
    bool zoom = false;
    bool has(Mode m) const { return modes[size_t(m)]; }
    void set(Mode m, bool on) { modes[size_t(m)] = on; }
    bool operator==(const Availability &) const = default;
};

enum class Outcome {
    NotAvailable,   // the chart has no usable image name: the pane is hidden
    FrontMissing,   // the front image is missing: the pane is cleared and hidden
    Show,           // the pane shows what `load` and `traces` say
};

struct Decision {
    Outcome outcome = Outcome::NotAvailable;
    Availability available;
    // The mode after the display: the back asked for while the back is shown
    // gives the front; a request of None keeps the mode on show.
    Mode mode = Mode::None;
    // File loaded into the pane, or RoleCount for none (the pane stays empty).
    ImageFiles::Role load = ImageFiles::RoleCount;
    // Traces drawn over it, in this order.
    QList<ImageFiles::Role> traces;
};

// exists[r] tells whether the file of role r was found. A mode is available
// when showing it puts a picture on screen: the overlay needs the blue trace
// (the red and black ones are drawn only with it) or the prepared overlay.
Decision decide(bool usableName, const std::array<bool, ImageFiles::RoleCount> &exists, Mode wanted, Mode onShow);
Decision decide(const QString &fileName, const ImageFiles::Found &found, Mode wanted, Mode onShow);

// Geometry of the picture in the pane, one function per question, in pixels.
// The picture's place in the view: centred on an axis where it is smaller
// than the view, else scrolled by scroll.
QPoint pictureOffset(QSize view, QSize picture, QPoint scroll);
// The scroll range on each axis (0 where the picture fits).
QSize scrollRange(QSize view, QSize picture);

// Colour of a trace: ".rs" blue, ".bs" red, ".gs" black.
QRgb traceColour(ImageFiles::Role trace);

// Zoom bounds and step of the zoom buttons, in percent.
inline constexpr double kZoomStep = 3;
inline constexpr double kZoomInBelow = 300;
inline constexpr double kZoomOutAbove = 45;
inline constexpr double kNewChartZoom = 42;

// The zoom after one step in direction ("UP" or "DOWN" in any case): up only
// below 300, down only above 45, no clamping (299 gives 302). Any other
// direction leaves the zoom as it is.
double zoomStep(double zoom, const QString &direction);

// Bounds of the zoom commands (keys and menu): down to what shows a whole
// 7200 x 7200 chart in a pane of about 300 pixels, up to 800 %.
inline constexpr double kCommandZoomMin = 4;
inline constexpr double kCommandZoomMax = 800;

// The zoom after one zoom command: the next step of a ladder of round
// percentages (4, 5, 6, 8, 10 ... 100, 125, 150, 200 ... 800) above or below
// zoom, kept between the command bounds. A zoom off the ladder goes to the
// nearest step in that direction.
double commandZoomStep(double zoom, bool zoomIn);

// The zoom as a whole percent, halves to even; nothing when it does not fit a
// 16-bit integer.
std::optional<qint16> roundZoom(double zoom);

// Free zooms of the pane's own gestures (Ctrl+wheel, fit, 100 %): from what
// fits the whole image in view, or 45 % when that is larger, up to 800 %.
inline constexpr double kFreeZoomMax = 800;
inline constexpr double kActualSize = 100;

// The zoom in percent at which the whole image fits in the view, at most
// kFreeZoomMax; 0 for an empty image or view. Rounded down a little, so the
// zoomed image never overflows the view by a rounding pixel.
double fitZoom(QSizeF image, QSizeF view);

// The lowest free zoom for an image whose fit zoom is fit.
double freeZoomFloor(double fit);

// One Ctrl+wheel turn: angleDelta in eighths of a degree (120 a notch), each
// notch 25 % larger or smaller, kept between floor and kFreeZoomMax (a zoom
// already outside stays where it is rather than jump).
double wheelZoom(double zoom, int angleDelta, double floor);

// Double-click: 100 % goes to fit, anything else to 100 %.
double toggledZoom(double zoom, double fit);

// The scroll position that keeps the image point under anchor (a point of the
// view, from its top-left corner) in place when the zoom goes from oldZoom to
// newZoom; one axis.
double anchoredScroll(double oldZoom, double newZoom, double anchor, double oldScroll);
inline QPointF anchoredScroll(double oldZoom, double newZoom, QPointF anchor, QPointF oldScroll)
{
    return {anchoredScroll(oldZoom, newZoom, anchor.x(), oldScroll.x()),
            anchoredScroll(oldZoom, newZoom, anchor.y(), oldScroll.y())};
}

// The rows of the full image from its top down to the bottom of a view of
// viewHeight pixels scrolled down by viewTop (in pixels of the zoomed image),
// at zoomPercent: what a first picture must hold. 0 when any of them is not a
// usable number.
int rowsInView(double zoomPercent, double viewTop, int viewHeight);

} // namespace ImageDisplay
