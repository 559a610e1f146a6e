#include "images/TraceInk.h"

#include "images/Inflate.h"
#include "images/Overlay.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace TraceInk {

namespace {

quint32 be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";

// Undoes a row's filter in place; prior is the row above (zeros for the
// first). One byte per pixel step at these depths.
bool unfilter(int type, uchar *row, const uchar *prior, qsizetype n)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        for (qsizetype i = 1; i < n; ++i)
            row[i] = uchar(row[i] + row[i - 1]);
        return true;
    case 2:
        for (qsizetype i = 0; i < n; ++i)
            row[i] = uchar(row[i] + prior[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < n; ++i)
            row[i] = uchar(row[i] + ((i > 0 ? row[i - 1] : 0) + prior[i]) / 2);
        return true;
    case 4:
        for (qsizetype i = 0; i < n; ++i) {
            const int a = i > 0 ? row[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            row[i] = uchar(row[i] + (pa <= pb && pa <= pc ? a : (pb <= pc ? b : c)));
        }
        return true;
    default:
        return false;
    }
}

// A trace whose rows take at most this many bytes, and whose compressed data
// takes at most as many, is inflated whole (Inflate), in a fraction of the
// time the stream takes through zlib; a larger one a row at a time.
constexpr qsizetype kWholeBytes = qsizetype(16) << 20;

inline void setInk(uchar *line, int x) { line[x >> 3] |= uchar(0x80u >> (x & 7)); }

// Folds decoded rows into the mask.
class Folder
{
public:
    Folder(const PngHeader &h, QImage &mask, int factor, const std::array<bool, 256> &ink)
        : m_h(h), m_mask(mask), m_factor(factor), m_ink(ink)
    {
        // A factor that divides 8 folds each byte of a 1-bit row by a table.
        if (factor == 2 || factor == 4 || factor == 8) {
            m_group = 8 / factor;
            for (int b = 0; b < 256; ++b) {
                for (int k = 0; k < 8; ++k) {
                    if (b & (0x80 >> k))
                        m_fold[size_t(b)] |= uchar(1u << (m_group - 1 - k / factor));
                }
            }
        }
    }

    void row(int y, const uchar *px, qsizetype bytes)
    {
        uchar *out = m_mask.scanLine(y / m_factor);
        if (m_h.bitDepth == 1)
            monoRow(px, bytes, out);
        else
            byteRow(px, out);
    }

private:
    void monoRow(const uchar *px, qsizetype bytes, uchar *out)
    {
        const bool ink0 = m_ink[0], ink1 = m_ink[1];
        if (!ink0 && !ink1)
            return;
        // Runs of eight bytes without ink are skipped whole.
        const quint64 blank = ink1 ? 0 : ~quint64(0);
        const bool skippable = !(ink0 && ink1);
        const int tail = m_h.width % 8;
        for (qsizetype bx = 0; bx < bytes;) {
            if (skippable && bx + 8 <= bytes) {
                quint64 word;
                std::memcpy(&word, px + bx, 8);
                if (word == blank) {
                    bx += 8;
                    continue;
                }
            }
            const uchar b = px[bx];
            uint bits = ((ink1 ? b : 0u) | (ink0 ? uint(uchar(~b)) : 0u)) & 0xffu;
            if (bx == bytes - 1 && tail)
                bits &= 0xffu << (8 - tail) & 0xffu;   // the padding after the last pixel
            if (bits) {
                if (m_factor == 1) {
                    out[bx] |= uchar(bits);
                } else if (m_group) {
                    // The byte's ink folded into group bits, put in their place.
                    const qsizetype at = bx * m_group;
                    out[at >> 3] |= uchar(m_fold[bits] << (8 - m_group - (at & 7)));
                } else {
                    while (bits) {
                        const int k = __builtin_clz(bits) - 24;   // MSB first
                        setInk(out, int((bx * 8 + k) / m_factor));
                        bits &= ~(0x80u >> k);
                    }
                }
            }
            ++bx;
        }
    }

    void byteRow(const uchar *px, uchar *out)
    {
        for (int x = 0; x < m_h.width; ++x) {
            if (m_ink[px[x]])
                setInk(out, x / m_factor);
        }
    }

    const PngHeader &m_h;
    QImage &m_mask;
    int m_factor;
    const std::array<bool, 256> &m_ink;
    int m_group = 0;                  // mask bits a byte of 1-bit pixels folds into; 0: no table
    std::array<uchar, 256> m_fold{};  // by the byte's ink bits
};

// Inflates the compressed data whole and folds its rows; y becomes the rows
// there. Corrupt on damage (a stream cut short before its last row included).
Error foldWhole(const QByteArray &stream, const PngHeader &h, qsizetype rowBytes, Folder &folder, int &y)
{
    const qsizetype stride = rowBytes + 1;
    std::vector<uchar> pixels;
    try {
        pixels.assign(size_t(h.height * stride + stride), 0);   // a blank row before the first
    } catch (const std::bad_alloc &) {
        return Error::OutOfMemory;
    }
    uchar *const first = pixels.data() + stride;
    const Inflate::Outcome o = Inflate::zlibInto(reinterpret_cast<const uchar *>(stream.constData()), stream.size(),
                                                 first, h.height * stride);
    const bool complete = o.written == h.height * stride;
    if (!(o.status == Inflate::Status::Ended || (o.status == Inflate::Status::CutShort && complete)))
        return Error::Corrupt;
    for (y = 0; qsizetype(y) * stride < o.written; ++y) {
        uchar *row = first + y * stride;
        if (!unfilter(row[0], row + 1, row - stride + 1, rowBytes))
            return Error::Corrupt;
        folder.row(y, row + 1, rowBytes);
    }
    return Error::None;
}

struct Inflater {
    z_stream z{};
    bool ready = false;
    Inflater() { ready = inflateInit(&z) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
};

} // namespace

bool PngHeader::foldable() const
{
    return valid && interlace == 0 && (colourType == 0 || colourType == 3) && (bitDepth == 1 || bitDepth == 8);
}

PngHeader pngHeader(const QByteArray &head)
{
    PngHeader h;
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() < 33 || std::memcmp(p, kSignature, 8) != 0 || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return h;
    const quint32 w = be32(p + 16), hgt = be32(p + 20);
    if (w == 0 || hgt == 0 || w > 0x7fffffffu || hgt > 0x7fffffffu)
        return h;
    h.width = int(w);
    h.height = int(hgt);
    h.bitDepth = p[24];
    h.colourType = p[25];
    h.interlace = p[28];
    h.valid = p[26] == 0 && p[27] == 0 && (p[28] == 0 || p[28] == 1);
    return h;
}

Result readInk(QIODevice &device, int factor, int topRows)
{
    const auto fail = [](Error e) {
        Result r;
        r.error = e;
        return r;
    };
    factor = std::max(factor, 1);
    if (!device.seek(0))
        return fail(Error::Corrupt);
    const QByteArray head = device.read(33);
    const PngHeader h = pngHeader(head);
    if (!h.valid)
        return fail(Error::Corrupt);
    if (!h.foldable())
        return fail(Error::Unsupported);
    const auto *headBytes = reinterpret_cast<const uchar *>(head.constData());
    if (crc32(0, headBytes + 12, 17) != be32(headBytes + 29))
        return fail(Error::Corrupt);

    const qsizetype rowBytes = h.bitDepth == 1 ? (qsizetype(h.width) + 7) / 8 : h.width;
    std::vector<uchar> rows;
    try {
        rows.assign(size_t(2 * (rowBytes + 1)), 0);
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory);
    }
    Result r;
    r.mask = Overlay::blankInkMask(QSize(int((qint64(h.width) + factor - 1) / factor), int((qint64(h.height) + factor - 1) / factor)));
    if (r.mask.isNull())
        return fail(Error::OutOfMemory);
    Inflater inflater;
    if (!inflater.ready)
        return fail(Error::OutOfMemory);

    // Ink by pixel value: grey 0..255 (1-bit: 0 black, 1 white), or palette
    // index (an index past the palette is black).
    std::array<bool, 256> ink{};
    int greyClear = -1;     // the grey value tRNS makes transparent
    QList<QRgb> colours;    // the palette, with tRNS's transparency
    const auto settleInk = [&] {
        const int values = h.bitDepth == 1 ? 2 : 256;
        for (int v = 0; v < values; ++v) {
            if (h.colourType == 3)
                ink[size_t(v)] = v >= colours.size() || !Overlay::isWhite(colours[v]);
            else
                ink[size_t(v)] = v != greyClear && (h.bitDepth == 1 ? v == 0 : v != 255);
        }
    };
    Folder folder(h, r.mask, factor, ink);
    uchar *current = rows.data(), *prior = rows.data() + rowBytes + 1;
    qsizetype filled = 0;   // bytes of the current row so far, its filter byte included
    int y = 0;
    bool streamEnded = false, sawData = false;

    // Feeds one piece of compressed data; false on damage.
    const auto feed = [&](QByteArray &data) {
        z_stream &z = inflater.z;
        z.next_in = reinterpret_cast<Bytef *>(data.data());
        z.avail_in = uInt(data.size());
        while (z.avail_in > 0 && !streamEnded) {
            uchar spare[1];
            const bool rowsDone = y >= h.height;
            z.next_out = rowsDone ? spare : current + filled;
            z.avail_out = rowsDone ? 1 : uInt(rowBytes + 1 - filled);
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            if (rowsDone) {
                if (z.avail_out == 0)
                    return false;   // more pixels than the image has
            } else {
                filled = rowBytes + 1 - z.avail_out;
                if (filled == rowBytes + 1) {
                    if (!unfilter(current[0], current + 1, prior + 1, rowBytes))
                        return false;
                    folder.row(y++, current + 1, rowBytes);
                    std::swap(current, prior);
                    filled = 0;
                }
            }
            if (rc == Z_STREAM_END)
                streamEnded = true;
            else if (rc == Z_BUF_ERROR)
                break;
        }
        return true;
    };

    // The compressed data, kept whole while it is to be inflated whole.
    QByteArray stream;
    bool whole = topRows <= 0 && qint64(h.height) * (rowBytes + 1) <= kWholeBytes;
    const auto take = [&](QByteArray &data) {
        if (whole && stream.size() + data.size() <= kWholeBytes) {
            stream += data;
            return true;
        }
        if (whole) {   // too much to keep: inflated a row at a time after all
            whole = false;
            if (!feed(stream))
                return false;
            stream = QByteArray();
        }
        return feed(data);
    };

    for (bool ended = false; !ended;) {
        const QByteArray chunkHead = device.read(8);
        if (chunkHead.size() < 8)
            return fail(Error::Corrupt);
        const auto *ch = reinterpret_cast<const uchar *>(chunkHead.constData());
        const quint32 length = be32(ch);
        if (length > 0x7fffffffu)
            return fail(Error::Corrupt);
        const QByteArray type = chunkHead.mid(4, 4);
        const bool idat = type == "IDAT";
        const bool known = idat || type == "PLTE" || type == "IEND" || type == "tRNS";
        if (!known) {
            // Ancillary chunks are stepped over; an unknown critical one is damage.
            if ((type[0] & 0x20) == 0 || !device.seek(device.pos() + qint64(length) + 4))
                return fail(Error::Corrupt);
            continue;
        }
        if (idat && !sawData) {
            if (h.colourType == 3 && colours.isEmpty())
                return fail(Error::Corrupt);   // a palette image without its palette
            sawData = true;
            settleInk();
        }
        // Read in pieces, so a large chunk never sits in memory whole.
        constexpr qint64 kPiece = 1 << 16;
        uLong crc = crc32(0, ch + 4, 4);
        QByteArray small;   // a chunk other than IDAT, whole
        for (quint32 left = length; left > 0;) {
            const qint64 want = std::min<qint64>(left, kPiece);
            QByteArray data = device.read(want);
            if (data.size() != want)
                return fail(Error::Corrupt);
            left -= quint32(want);
            crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
            if (!idat) {
                if (small.size() + data.size() > 1024)
                    return fail(Error::Corrupt);
                small += data;
            } else if (!take(data)) {
                return fail(Error::Corrupt);
            } else if (topRows > 0 && y >= topRows) {
                return r;   // the rows asked for are in
            }
        }
        const QByteArray crcBytes = device.read(4);
        if (crcBytes.size() != 4 || be32(reinterpret_cast<const uchar *>(crcBytes.constData())) != crc)
            return fail(Error::Corrupt);

        const auto *p = reinterpret_cast<const uchar *>(small.constData());
        if (type == "IEND") {
            ended = true;
        } else if (type == "PLTE" && !sawData) {
            if (small.isEmpty() || small.size() % 3 != 0 || small.size() > 768)
                return fail(Error::Corrupt);
            for (qsizetype i = 0; i < small.size() / 3; ++i)
                colours.append(qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
        } else if (type == "tRNS" && !sawData) {
            if (h.colourType == 0 && small.size() >= 2)
                greyClear = p[0] << 8 | p[1];
            for (qsizetype i = 0; h.colourType == 3 && i < std::min(small.size(), colours.size()); ++i)
                colours[i] = qRgba(qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i]), p[i]);
        }
    }
    if (whole) {
        if (const Error e = foldWhole(stream, h, rowBytes, folder, y); e != Error::None)
            return fail(e);
    }
    // Every row must be there; data past the last row is let go, as the
    // general decoder does.
    if (y < h.height)
        return fail(Error::Corrupt);
    return r;
}

} // namespace TraceInk
