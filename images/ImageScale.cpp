#include "images/ImageScale.h"

#include "images/ImageBuffer.h"
#include "images/Overlay.h"

#include <algorithm>

namespace ImageScale {

namespace {

// Average of four opaque 32-bit pixels, two channels at a time: each 16-bit
// lane holds one channel's sum (at most 4 x 255), rounded.
inline quint32 average4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    const quint32 rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu)
                        + 0x00020002u) >> 2;
    const quint32 g = (((a >> 8) & 0x000000ffu) + ((b >> 8) & 0x000000ffu) + ((c >> 8) & 0x000000ffu)
                       + ((d >> 8) & 0x000000ffu) + 2) >> 2;
    return 0xff000000u | (rb & 0x00ff00ffu) | ((g & 0xffu) << 8);
}

void halveRows(const QImage &src, int srcY, int rows, QImage &out, int outY)
{
    const int w = src.width();
    const int pairs = w / 2;
    for (int y = 0; y < (rows + 1) / 2; ++y) {
        const quint32 *r0 = reinterpret_cast<const quint32 *>(src.constScanLine(srcY + 2 * y));
        const quint32 *r1 = reinterpret_cast<const quint32 *>(src.constScanLine(srcY + std::min(2 * y + 1, rows - 1)));
        quint32 *o = reinterpret_cast<quint32 *>(out.scanLine(outY + y));
        for (int x = 0; x < pairs; ++x)
            o[x] = average4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]);
        if (w & 1)
            o[pairs] = average4(r0[w - 1], r0[w - 1], r1[w - 1], r1[w - 1]);
    }
}

} // namespace

QImage halve(const QImage &image)
{
    if (image.isNull())
        return {};
    const int w = image.width();
    const int h = image.height();
    QImage out = ImageBuffer::allocate(QSize((w + 1) / 2, (h + 1) / 2), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    if (image.format() == QImage::Format_RGB32) {
        halveRows(image, 0, h, out, 0);
        return out;
    }
    // Other formats are brought to 32 bits a band of rows at a time, so a
    // large 1-bit or grey scan never needs a full-size 32-bit copy.
    constexpr int kBand = 64;
    for (int y = 0; y < h; y += kBand) {
        const int rows = std::min(kBand, h - y);
        const QImage band = Overlay::toTrueColour(image.copy(0, y, w, rows));
        if (band.isNull())
            return {};
        halveRows(band, 0, rows, out, y / 2);
    }
    return out;
}

} // namespace ImageScale
