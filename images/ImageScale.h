#pragma once
// Reduced copies of a chart image for showing it below half size: each pixel
// of the copy is the average of a 2 x 2 block of the original (the last row or
// column of an odd-sized image averages what there is).
#include <QImage>

namespace ImageScale {

// Half the width and height (rounded up) of a Format_RGB32 image; any other
// format is converted first. Null when memory runs out.
QImage halve(const QImage &image);

} // namespace ImageScale
