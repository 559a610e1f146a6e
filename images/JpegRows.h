#pragma once
// Decoding a whole JPEG with the system's JPEG library, a band of rows at a
// time, straight into the pixels of a picture made for it: a picture that is
// no longer wanted stops at the next band or the next piece of the file, not
// after its last row.
#include <QIODevice>
#include <QImage>
#include <functional>

namespace JpegRows {

enum class Outcome {
    Done,
    Damaged,     // the data ended early or its scans are out of order (the rows there are filled in)
    Failed,      // the library refused the data
    Cancelled,   // cancelled answered true
    Unsupported, // a colour model or size the picture was not made for
};

// Decodes the JPEG in device (from its start) at 1 / denominator (1, 2, 4 or
// 8, by the library's DCT scaling) into picture, which must have the decoded
// size and be Format_RGB32 for a colour file or Format_Grayscale8 for a grey
// one. cancelled (may be empty) is asked between bands and pieces. bandDone
// (may be empty) is told after each band how many rows from the top are in
// picture, until the data is found damaged; it must not keep a copy of picture (the next band would detach
// it). Its false stops the decode, as cancelled does.
Outcome decode(QIODevice &device, int denominator, QImage &picture, const std::function<bool()> &cancelled,
               const std::function<bool(int rows)> &bandDone = {});

} // namespace JpegRows
