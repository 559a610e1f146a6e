#pragma once
// Loading chart images into an image pane and drawing a trace over the chart.
// Both report their own failures in a message box and go on.
#include "images/ImageDecode.h"

#include <QString>

class ImagePane;

namespace ModMain {

// Loads the image file at path into control and sets its zoom to 60. False
// after a failure, which has been shown: a missing file as "Cannot overlay
// image due to Integrated file missing" (title "Warning"), anything else with
// its description as the text and its number (see ImageDecode.h) as the title.
bool gbln_ShowEditorImage(ImagePane &control, const QString &path);
// The same, decoded at the scale that zoomPercent needs (the full image only
// when that zoom needs it), and left at that zoom.
bool gbln_ShowEditorImageAtZoom(ImagePane &control, const QString &path, double zoomPercent);

// The messages of a failed load and of a failed step of a merge, as the two
// functions above and below show them.
void reportImageLoadFailure(const ImageDecode::Result &r);
void reportMergeFailure(int error, const QString &traceName);

// Loads the trace at path into work, paints its non-white pixels in the colour
// (components in the order red, blue, green) and lays it over the image in
// pane at the top-left corner, white being transparent. False only when the
// trace could not be loaded; a later failure is shown and the merge goes on.
// With no chart image in pane (its own load failed and was reported) there is
// nothing to draw on and the trace is left out without a further message.
bool gbln_MergeEditImage(ImagePane &pane, ImagePane &work, const QString &path, qint16 red, qint16 blue,
                         qint16 green);

} // namespace ModMain
