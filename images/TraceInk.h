#pragma once
// Reading a trace straight to its ink at a reduced scale. A trace is a line
// drawing on white; what the overlay needs of it is only where its ink is. A
// plain PNG trace (1-bit or 8-bit, grey or palette, not interlaced) is
// inflated a row at a time and each row folded into a mask the size of the
// picture it is drawn on, so a 7200 x 7200 trace never exists at full size:
// a pixel of the mask is ink when any pixel of its factor x factor block is.
#include <QByteArray>
#include <QImage>
#include <QIODevice>

namespace TraceInk {

// The PNG header's layout, read from the file's first bytes.
struct PngHeader {
    int width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool valid = false;
    // A layout readInk() reads (others go to the general decoder).
    bool foldable() const;
};
PngHeader pngHeader(const QByteArray &head);

enum class Error { None, Corrupt, Unsupported, OutOfMemory };

struct Result {
    QImage mask;   // ceil(width / factor) x ceil(height / factor)
    Error error = Error::None;
};

// Reads the PNG in device (from its start) into its ink mask at 1 / factor.
// Chunk checksums and the compressed stream's are checked; data cut short,
// a bad checksum, rows of the wrong length or a missing palette give Corrupt;
// a layout that is not foldable() gives Unsupported. With topRows above 0,
// reading stops once the image's rows above it are in (with what else the
// last piece of data held): the mask keeps its size, the rows not read are
// blank, and the file past them is neither read nor checked.
Result readInk(QIODevice &device, int factor, int topRows = 0);

} // namespace TraceInk
