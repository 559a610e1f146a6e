#pragma once
// Drawing integration traces over a chart. A trace image is white wherever it
// has nothing to say; each of its other pixels is a pen mark. Laying a trace
// over the chart puts its marks, in the trace's colour, over the chart's pixels
// and leaves the chart as it was under white.
//
// "White" means red, green and blue all 255. A pixel that is fully transparent
// counts as white too; a partly transparent one is taken as it would show on
// white paper. The trace sits at the chart's top-left corner at its own size;
// what lies beyond the chart is cut off.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <utility>
#include <vector>

namespace Overlay {

// A trace colour from its components as the image display passes them (red,
// blue, green), each limited to 0..255.
QRgb traceColour(int red, int blue, int green);

// The pixel as it shows on white paper, opaque.
QRgb onWhite(QRgb argb);
inline bool isWhite(QRgb argb) { return (onWhite(argb) & 0x00ffffffu) == 0x00ffffffu; }

// The image in 32-bit opaque form (transparency laid on white). A null image
// comes back when memory runs out.
QImage toTrueColour(const QImage &image);

// The trace with every non-white pixel in colour and every white pixel white.
// Palette images stay palette images (only the palette changes); other formats
// come back as 32-bit opaque images.
QImage colourTrace(const QImage &trace, QRgb colour);

// Lays trace over front: each non-white trace pixel replaces the front pixel
// under it, white leaves the front unchanged. front is turned into 32-bit
// opaque form first. False when front is empty or memory ran out (front is
// then unchanged).
bool layOver(QImage &front, const QImage &trace);

// layOver(front, colourTrace(trace, colour)) in one pass.
bool composeTrace(QImage &front, const QImage &trace, QRgb colour);

// Draws trace over front reduced by factor (a whole number, 1 for none): each
// block of factor x factor trace pixels with a non-white pixel in it paints
// the front pixel it falls on in colour, so that thin pen lines stay visible at
// any reduction. Works on 1-bit, 8-bit and 32-bit traces without copying them.
// With factor 1 it gives the pixels of composeTrace. False when front is empty
// or memory ran out (front is then unchanged).
// With undo, each pixel it changes is noted there first (see Undo); undo is
// only noted in when front is already in 32-bit opaque form.
struct Undo;
bool drawTraceReduced(QImage &front, const QImage &trace, QRgb colour, int factor, Undo *undo = nullptr);

// The pixels drawing replaced in a picture, to put it back as it was: each
// pixel's offset (in pixels from the first) and its value before, in drawing
// order. Past limit pixels it gives up (keeping nothing), so that a drawing
// all ink costs no more memory than a copy of the picture would.
struct Undo {
    std::vector<std::pair<qsizetype, QRgb>> replaced;
    qsizetype limit = 0;
    bool gaveUp = false;
    void note(qsizetype at, QRgb before)
    {
        if (gaveUp)
            return;
        if (qsizetype(replaced.size()) >= limit) {
            gaveUp = true;
            replaced = {};
            return;
        }
        replaced.emplace_back(at, before);
    }
};
// Puts back into picture (the one drawn on, or a copy) what undo noted.
// False when undo gave up, or an offset lies outside the picture.
bool undoDrawing(QImage &picture, const Undo &undo);

// The trace's ink reduced by factor (a whole number, 1 for none): a 1-bit
// image of ceil(size / factor) with colour 0 white and 1 black, a pixel black
// where its factor x factor block of the trace has a non-white pixel. Drawn
// with drawTraceReduced at factor 1, it paints the pixels the trace itself
// paints at factor. Null for a null trace or when memory ran out.
QImage inkMask(const QImage &trace, int factor);
// An ink mask of size without ink; null when memory ran out.
QImage blankInkMask(QSize size);

// A trace with the colour it is drawn in.
struct ColouredTrace {
    QImage image;
    QRgb colour = 0;
};

// The front with those traces laid over it whose entry in shown is true (an
// entry missing from shown counts as true), in list order, each over the result
// of the one before: the same pixels as composeTrace applied to the chosen
// traces one by one. Null when front is empty or memory ran out.
QImage composeTraces(QImage front, const QList<ColouredTrace> &traces, const QList<bool> &shown = {});

// One line of the overlay's legend: the colour of a trace and its name.
struct LegendEntry {
    QColor colour;
    QString name;
    bool operator==(const LegendEntry &) const = default;
};

} // namespace Overlay
