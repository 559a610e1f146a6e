#pragma once
// Inflating a whole zlib stream into a buffer of known size, quickly on the
// long runs a trace's rows are made of: a repeated byte or row is copied in
// blocks, where the general decompressor copies such runs a byte at a time.
// The stream is outside input: every code, length and distance is checked,
// and nothing is written outside the buffer.
#include <QtGlobal>

namespace Inflate {

enum class Status {
    Ended,      // the stream ended and its checksum matches
    CutShort,   // the data ran out before the stream's end (written holds what came)
    Damaged,    // a bad header, code, distance or checksum
    TooLong,    // the stream holds more bytes than the buffer takes
};

struct Outcome {
    Status status = Status::Damaged;
    qsizetype written = 0;
};

// Inflates the zlib stream (header, deflate data, checksum) in data into out.
Outcome zlibInto(const uchar *data, qsizetype size, uchar *out, qsizetype outSize);

} // namespace Inflate
