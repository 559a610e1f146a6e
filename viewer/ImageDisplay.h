#pragma once
// What the viewer's image pane shows for a chart: the front ("Orig"), the
// front with its traces drawn over it ("Overlay") or the back ("Back"). The
// decision depends only on which of the chart's files exist, the button pressed
// and the mode on display, so it is worked out here, apart from the widgets,
// and the viewer carries it out.
#include "viewer/ImageFiles.h"

#include <QList>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

namespace ImageDisplay {

// Codes of the image buttons (also their toolbar indexes).
enum Code : int { ShowFront = 2, ShowOverlay = 3, ShowBack = 4 };

enum class Outcome {
    NotAvailable,   // the chart has no usable image name: the pane is hidden
    FrontMissing,   // the front image is missing: the pane is cleared and hidden
    Show,           // the pane shows what `load` and `traces` say
};

struct Decision {
    Outcome outcome = Outcome::NotAvailable;
    // Enabled state of toolbar buttons 2..6 after the display (index 0 is button 2).
    std::array<bool, 5> enabled{};
    // The code acted on: the back button while the back is shown shows the front.
    int code = 0;
    bool backToggled = false;
    // File loaded into the pane, or RoleCount for none (the pane stays empty).
    ImageFiles::Role load = ImageFiles::RoleCount;
    // Traces drawn over it, in this order.
    QList<ImageFiles::Role> traces;
    // The mode after the display (unchanged when nothing was shown).
    QString imageMode;

    bool buttonEnabled(int index) const
    {
        return index >= 2 && index <= 6 && enabled[size_t(index - 2)];
    }
};

// exists[r] tells whether the file of role r was found.
Decision decide(bool usableName, const std::array<bool, ImageFiles::RoleCount> &exists, int code,
                const QString &imageMode);
Decision decide(const QString &fileName, const ImageFiles::Found &found, int code, const QString &imageMode);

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

} // namespace ImageDisplay
