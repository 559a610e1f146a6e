#pragma once
// Pixel buffers for large images. A 3600 x 3600 picture takes 13,000 pages of
// 4 KiB, and touching each for the first time costs the kernel more than the
// decoder's work on it; a large image is therefore given memory the kernel may
// back with 2 MiB pages. Small images, and any failure, take the ordinary way.
#include <QImage>

namespace ImageBuffer {

// Images of at least this many bytes get the large pages.
inline constexpr qsizetype kLargeBytes = qsizetype(4) << 20;

// An image of size and format, its pixels not set; null when memory ran out.
QImage allocate(QSize size, QImage::Format format);

// A copy of image in a buffer of its own (as QImage::copy()).
QImage copy(const QImage &image);

} // namespace ImageBuffer
