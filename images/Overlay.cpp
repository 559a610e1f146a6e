/*
 * Finds the non-white pixels of a trace and draws them onto a chart picture. walkMarks visits a
 * trace in its own pixel format and passes each mark, as it shows on white, to a callback.
 * layMarks, colourTrace and inkMask differ only in what that callback writes. drawTraceReduced has
 * its own per-format loop: it maps each trace pixel down by factor onto a 32-bit front and can
 * note each pixel it replaces into an Undo, which undoDrawing writes back in reverse. Any front is
 * first brought to Format_RGB32, with transparency laid on white by onWhite.
 */
#include "images/Overlay.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>

namespace Overlay {

namespace {

constexpr QRgb kWhite = 0xffffffffu;

// Colour of palette entry i as the image shows when drawn: entries missing
// from the table are opaque black, for a 1-bit image black then white.
QRgb paletteEntry(const QImage &image, int i)
{
    // Indices at or past the colour table's end take the default below, so any index byte gets a
    // colour.
    if (i < image.colorCount())
        return image.color(i);
    const bool mono = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
    // Only index 1 of a 1-bit image defaults to white; every other missing entry is opaque black
    // and so counts as ink.
    return mono && i == 1 ? kWhite : qRgb(0, 0, 0);
}

// Calls put(x, y, rgb) for every non-white pixel of trace within w x h, with
// the pixel as shown on white, opaque. Palette and grey images are walked in
// their own form, so a mostly white 1-bit trace costs little more than a scan
// of its bytes.
template <typename Put>
bool walkMarks(const QImage &trace, int w, int h, Put put)
{
    switch (trace.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        const QRgb c[2] = {onWhite(paletteEntry(trace, 0)), onWhite(paletteEntry(trace, 1))};
        const bool white[2] = {isWhite(c[0]), isWhite(c[1])};
        if (white[0] && white[1])
            return true;
        const bool msbFirst = trace.format() == QImage::Format_Mono;
        // A byte whose eight pixels are all white is skipped whole.
        const int whiteByte = white[0] ? 0x00 : (white[1] ? 0xff : -1);
        for (int y = 0; y < h; ++y) {
            const uchar *line = trace.constScanLine(y);
            for (int bx = 0, x0 = 0; x0 < w; ++bx, x0 += 8) {
                const uchar b = line[bx];
                if (b == whiteByte)
                    continue;
                // The last byte of a row may hold padding bits past w. With w = 10, the second
                // byte starts at x0 = 8 and end = 2, so only two of its bits are read.
                const int end = std::min(8, w - x0);
                for (int k = 0; k < end; ++k) {
                    const int bit = msbFirst ? (b >> (7 - k)) & 1 : (b >> k) & 1;
                    if (!white[bit])
                        put(x0 + k, y, c[bit]);
                }
            }
        }
        return true;
    }
    case QImage::Format_Indexed8: {
        // All 256 entries are filled, so line[x] can index the tables directly whatever the size
        // of the colour table.
        std::array<QRgb, 256> c{};
        std::array<bool, 256> white{};
        for (int i = 0; i < 256; ++i) {
            c[size_t(i)] = onWhite(paletteEntry(trace, i));
            white[size_t(i)] = isWhite(c[size_t(i)]);
        }
        for (int y = 0; y < h; ++y) {
            const uchar *line = trace.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (!white[line[x]])
                    put(x, y, c[line[x]]);
            }
        }
        return true;
    }
    case QImage::Format_Grayscale8:
        for (int y = 0; y < h; ++y) {
            const uchar *line = trace.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (line[x] != 255)
                    put(x, y, qRgb(line[x], line[x], line[x]));
            }
        }
        return true;
    case QImage::Format_RGB32:
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(trace.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Alpha is ignored in RGB32 and then forced to 255, so the callback always
                // receives an opaque colour.
                if ((line[x] & 0x00ffffffu) != 0x00ffffffu)
                    put(x, y, line[x] | 0xff000000u);
            }
        }
        return true;
    case QImage::Format_ARGB32:
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(trace.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Straight (not premultiplied) ARGB is blended onto white first, so a fully
                // transparent pixel is skipped whatever its colour bits.
                const QRgb p = onWhite(line[x]);
                if ((p & 0x00ffffffu) != 0x00ffffffu)
                    put(x, y, p);
            }
        }
        return true;
    default: {
        // Any other format is converted once and walked again. Choosing ARGB32 when there is alpha
        // keeps transparency counting as white. A null result means memory ran out.
        const QImage argb = trace.convertToFormat(trace.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                          : QImage::Format_RGB32);
        if (argb.isNull())
            return false;
        return walkMarks(argb, w, h, put);
    }
    }
}

// front in 32-bit opaque form, in place; false when memory ran out.
bool makeTrueColour(QImage &front)
{
    if (front.format() == QImage::Format_RGB32)
        return true;
    QImage converted = toTrueColour(front);
    if (converted.isNull())
        return false;
    front = std::move(converted);
    return true;
}

template <typename Colour>
bool layMarks(QImage &front, const QImage &trace, Colour colourOf)
{
    if (front.isNull() || !makeTrueColour(front))
        return false;
    if (trace.isNull())
        return true;
    // Marks are clipped to the overlap: the trace sits at the front's top-left corner, and
    // callbacks only see x < w and y < h.
    const int w = std::min(front.width(), trace.width());
    const int h = std::min(front.height(), trace.height());
    uchar *bits = front.bits();   // detaches once, before the walk
    if (!bits)
        return false;
    const qsizetype stride = front.bytesPerLine();
    return walkMarks(trace, w, h, [&](int x, int y, QRgb p) {
        reinterpret_cast<QRgb *>(bits + y * stride)[x] = colourOf(p);
    });
}

} // namespace

// The parameters come in red, blue, green order but go to qRgb as red, green, blue. For example,
// traceColour(300, -5, 10) gives qRgb(255, 10, 0).
QRgb traceColour(int red, int blue, int green)
{
    return qRgb(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

QRgb onWhite(QRgb argb)
{
    const int a = qAlpha(argb);
    if (a == 255)
        return argb;
    if (a == 0)
        return kWhite;
    // Blends a component over white with rounding. For c = 0 and a = 128: (0 + 255·127 + 127) /
    // 255 = 127.
    const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(argb)), mix(qGreen(argb)), mix(qBlue(argb)));
}

QImage toTrueColour(const QImage &image)
{
    if (image.isNull())
        return {};
    if (image.format() == QImage::Format_RGB32)
        return image;
    // Without an alpha channel every pixel is already opaque, so a plain conversion is enough.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return {};
    for (int y = 0; y < argb.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            line[x] = onWhite(line[x]);
    }
    // Every pixel is opaque now: reinterpreting the buffer is exact.
    argb.reinterpretAsFormat(QImage::Format_RGB32);
    return argb;
}

QImage colourTrace(const QImage &trace, QRgb colour)
{
    if (trace.isNull())
        return {};
    colour |= 0xff000000u;
    switch (trace.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        // Every entry of the table is rewritten: white entries stay white and all others become
        // colour. The pixel indices are kept as they are.
        const int entries = trace.format() == QImage::Format_Indexed8 ? 256 : 2;
        QList<QRgb> table(entries);
        for (int i = 0; i < entries; ++i)
            table[i] = isWhite(paletteEntry(trace, i)) ? kWhite : colour;
        QImage out = trace;
        out.setColorTable(table);
        return out;
    }
    default:
        break;
    }
    // Non-palette traces become a new white RGB32 image of the trace's full size, with each mark
    // painted in colour.
    QImage out(trace.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(kWhite);
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    if (!walkMarks(trace, trace.width(), trace.height(),
                   [&](int x, int y, QRgb) { reinterpret_cast<QRgb *>(bits + y * stride)[x] = colour; }))
        return {};
    return out;
}

bool layOver(QImage &front, const QImage &trace)
{
    return layMarks(front, trace, [](QRgb p) { return p; });
}

bool composeTrace(QImage &front, const QImage &trace, QRgb colour)
{
    colour |= 0xff000000u;
    return layMarks(front, trace, [colour](QRgb) { return colour; });
}

QImage composeTraces(QImage front, const QList<ColouredTrace> &traces, const QList<bool> &shown)
{
    // Converting once here lets each composeTrace call below find RGB32 and skip its own
    // conversion.
    if (front.isNull() || !makeTrueColour(front))
        return {};
    for (qsizetype i = 0; i < traces.size(); ++i) {
        // When shown is shorter than traces, the traces past its end are drawn.
        if (i < shown.size() && !shown[i])
            continue;
        if (!composeTrace(front, traces[i].image, traces[i].colour))
            return {};
    }
    return front;
}

bool undoDrawing(QImage &picture, const Undo &undo)
{
    if (undo.gaveUp || picture.format() != QImage::Format_RGB32)
        return false;
    // Offsets count pixels from the first one. RGB32 rows are whole 4-byte pixels, so this matches
    // the p - out offsets that drawTraceReduced notes.
    const qsizetype stride = picture.bytesPerLine() / 4;
    const qsizetype end = stride * picture.height();
    QRgb *const px = reinterpret_cast<QRgb *>(picture.bits());
    if (!px && end > 0)
        return false;
    // Latest first: a pixel drawn twice gets its first value back last.
    for (auto it = undo.replaced.rbegin(); it != undo.replaced.rend(); ++it) {
        // An offset out of range stops the restore, and the entries after it in reverse order have
        // already been written back.
        if (it->first < 0 || it->first >= end)
            return false;
        px[it->first] = it->second;
    }
    return true;
}

bool drawTraceReduced(QImage &front, const QImage &trace, QRgb colour, int factor, Undo *undo)
{
    if (front.isNull() || factor < 1)
        return false;
    if (front.format() != QImage::Format_RGB32) {
        QImage f = toTrueColour(front);
        if (f.isNull())
            return false;
        front = std::move(f);
        undo = nullptr;   // the picture drawn on is a new one
    }
    if (trace.isNull())
        return true;
    // The six listed formats are walked in place; anything else is converted to ARGB32 once,
    // before the loop.
    QImage src = trace;
    switch (src.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    default:
        src = src.convertToFormat(QImage::Format_ARGB32);
        if (src.isNull())
            return false;
    }
    // Which palette entries are ink.
    QList<bool> inkIndex;
    for (QRgb c : src.colorTable())
        inkIndex.append(!isWhite(c));
    // An index past the colour table counts as ink, as paletteEntry makes it black. Formats
    // without a table never call this.
    const auto indexInk = [&inkIndex](int i) { return i < inkIndex.size() ? inkIndex[i] : true; };
    const QRgb paint = 0xff000000u | colour;
    const int outW = front.width(), outH = front.height();
    // Only trace pixels that land inside front are visited. With a front 100 wide and factor 4,
    // trace columns 0..399 map onto columns 0..99.
    const int w = std::min(src.width(), outW * factor), h = std::min(src.height(), outH * factor);
    QRgb *const out = reinterpret_cast<QRgb *>(front.bits());
    if (!out)
        return false;
    const qsizetype outStride = front.bytesPerLine() / 4;
    // A pixel that already holds paint is not noted. So a front pixel hit by several trace pixels
    // is noted once, with the value it had before this call.
    const auto put = [out, paint, undo](QRgb *p) {
        if (undo && *p != paint)
            undo->note(p - out, *p);
        *p = paint;
    };
    const bool monoWhite0 = src.depth() == 1 && !indexInk(0);
    const bool monoWhite1 = src.depth() == 1 && !indexInk(1);
    for (int y = 0; y < h; ++y) {
        const uchar *line = src.constScanLine(y);
        // factor consecutive trace rows all land on front row y / factor.
        QRgb *row = out + (y / factor) * outStride;
        switch (src.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: {
            const bool msb = src.format() == QImage::Format_Mono;
            // A byte all of one white index holds no ink: skip it whole.
            const uchar skip = monoWhite0 ? 0x00 : (monoWhite1 ? 0xff : 0x55);
            const bool canSkip = monoWhite0 || monoWhite1;
            const int bytes = (w + 7) / 8;
            // The skip byte is 0x00 or 0xff, so eight copies of it form an all-zero or all-one
            // word, which reads the same in any byte order.
            const quint64 skipWord = skip ? ~quint64(0) : 0;
            for (int bx = 0; bx < bytes; ++bx) {
                // Eight bytes without ink at a time: a trace is mostly white.
                while (canSkip && bx + 8 <= bytes) {
                    quint64 word;
                    // memcpy reads eight bytes from an address that may be unaligned.
                    std::memcpy(&word, line + bx, 8);
                    if (word != skipWord)
                        break;
                    bx += 8;
                }
                // The word skip can carry bx to the end of the row.
                if (bx >= bytes)
                    break;
                const uchar byte = line[bx];
                if (canSkip && byte == skip)
                    continue;
                // bx * 8 + k < w drops the padding bits in the row's last byte.
                for (int k = 0; k < 8 && bx * 8 + k < w; ++k) {
                    const int bit = msb ? (byte >> (7 - k)) & 1 : (byte >> k) & 1;
                    if (indexInk(bit))
                        put(row + (bx * 8 + k) / factor);
                }
            }
            break;
        }
        case QImage::Format_Indexed8:
            for (int x = 0; x < w; ++x) {
                if (indexInk(line[x]))
                    put(row + x / factor);
            }
            break;
        case QImage::Format_Grayscale8:
            for (int x = 0; x < w; ++x) {
                if (line[x] != 255)
                    put(row + x / factor);
            }
            break;
        case QImage::Format_RGB32: {
            const QRgb *px = reinterpret_cast<const QRgb *>(line);
            for (int x = 0; x < w; ++x) {
                if ((px[x] & 0x00ffffffu) != 0x00ffffffu)
                    put(row + x / factor);
            }
            break;
        }
        default: {
            const QRgb *px = reinterpret_cast<const QRgb *>(line);
            for (int x = 0; x < w; ++x) {
                // Only ARGB32 reaches this case, and isWhite treats transparent pixels as white.
                if (!isWhite(px[x]))
                    put(row + x / factor);
            }
            break;
        }
        }
    }
    return true;
}

QImage blankInkMask(QSize size)
{
    QImage mask(size, QImage::Format_Mono);
    if (mask.isNull())
        return {};
    mask.setColorTable({kWhite, qRgb(0, 0, 0)});
    // Format_Mono packs pixels most significant bit first, and fill(0) sets every pixel to index
    // 0, which is white.
    mask.fill(0);
    return mask;
}

QImage inkMask(const QImage &trace, int factor)
{
    if (trace.isNull() || factor < 1)
        return {};
    // The size is rounded up, so partial blocks at the edges still get a mask pixel. A 10 x 5
    // trace at factor 4 gives a 3 x 2 mask.
    QImage mask = blankInkMask(QSize((trace.width() + factor - 1) / factor, (trace.height() + factor - 1) / factor));
    if (mask.isNull())
        return {};
    uchar *bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    if (!walkMarks(trace, trace.width(), trace.height(), [&](int x, int y, QRgb) {
            const int mx = x / factor;
            // Sets index 1 (black) for mask column mx in Format_Mono's bit order. For mx = 10 that
            // is byte 1, bit mask 0x20.
            bits[(y / factor) * stride + (mx >> 3)] |= uchar(0x80u >> (mx & 7));
        }))
        return {};
    return mask;
}

} // namespace Overlay
