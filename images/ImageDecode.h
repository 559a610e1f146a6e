#pragma once
// Reading chart images from disk. A chart folder comes from outside, so a file
// is only opened when it is a regular file of a sane size, its format is told
// from its first bytes (never from its name: traces and backs carry names like
// ".rs" or ".jbac"), only JPEG, PNG, TIFF, BMP and GIF are decoded, and the
// image's size is checked from its header before any pixel is decoded.
//
// Failure numbers (stable; shown as the title of the failure message):
//   20010  the file is missing
//   20011  the path is not a regular file (a folder, a pipe, a device)
//   20012  the file is empty
//   20013  the file is larger than kMaxFileBytes
//   20014  the file holds no image in a supported format
//   20015  the image is larger than kMaxPixels or kMaxSide
//   20016  the image data is corrupt or cut short
//   20017  the file could not be opened (permissions, I/O error)
//   20018  not enough memory for the image
//   20019  there is no image to work on (an operation on an empty pane)
//   20020  any other failure while an image is displayed
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ImageDecode {

enum Failure : int {
    None = 0,
    Missing = 20010,
    NotRegularFile = 20011,
    EmptyFile = 20012,
    FileTooLarge = 20013,
    UnsupportedFormat = 20014,
    ImageTooLarge = 20015,
    CorruptData = 20016,
    CannotOpen = 20017,
    OutOfMemory = 20018,
    NoImage = 20019,
    DisplayFailed = 20020,
    Cancelled = 20021,  // the picture was no longer wanted (Limits::cancelled)
};

// Files above this many bytes are refused without being read.
inline constexpr qint64 kMaxFileBytes = qint64(1) << 30;
// Largest image decoded: a 7200 x 7200 scan fits with room to spare.
inline constexpr qint64 kMaxPixels = qint64(10000) * 10000;
inline constexpr int kMaxSide = 30000;
// Allocation limit handed to the image reader, in megabytes: the largest image
// above at 32 bits per pixel.
inline constexpr int kAllocationLimitMB = int(kMaxPixels * 4 / (1024 * 1024)) + 1;

// A JPEG with more scans than this is refused before decoding: each scan is a
// pass over the whole image, so thousands of them hold the program up for long.
inline constexpr int kMaxJpegScans = 256;
// The scans of a JPEG may together pass over the image's blocks at most this
// many times. A scan that refines a band of AC coefficients walks every
// coefficient of its band in each block and counts as up to 5 passes (measured:
// a full-band refinement takes five times a first AC scan). A progressive file
// as encoders write it makes 11 to 14 passes; the rest of a decode (the DC
// scan, the transform, the colours) costs about as much as 20 passes, so this
// keeps any JPEG within about twice the time of its plain decode.
inline constexpr int kMaxJpegPasses = 24;

// What a walk over a JPEG's markers learns before any decoding: its frame,
// how much work its scans ask of the decoder, and whether their order breaks
// the rules of progressive coding (which the decoder only warns about).
struct JpegLayout {
    struct Component {
        int id = 0;
        int h = 1, v = 1;   // sampling factors
    };
    int scans = 0;
    bool progressive = false;
    bool inconsistent = false;   // a scan refines what was not coded first, or the like
    int width = 0, height = 0;
    QList<Component> components;
    qint64 scanWork = 0;         // blocks visited by all scans, in 1/63 of a pass

    // Blocks of each component, each counted once; 0 without a frame.
    qint64 imageBlocks() const;
    // How many times the scans pass over the image's blocks.
    double passes() const;
    // The bytes the decoder sets aside for the coefficients of the whole
    // image: a progressive file (or one coded in several scans) keeps 64
    // coefficients of 2 bytes for every block until its last scan.
    qint64 coefficientBytes() const;
    // The bytes of the decoded picture at 1 / denominator.
    qint64 pictureBytes(int denominator) const;
};

// Walks the JPEG data's marker segments, stepping over each scan's coded data.
// The walk stops once the scans pass stopAfter. Data that ends early gives what
// was seen so far.
JpegLayout jpegLayout(QByteArrayView data, int stopAfter = kMaxJpegScans);

// Limits an image decode keeps to; tests make them small.
struct Limits {
    qint64 allocationBytes = qint64(kAllocationLimitMB) * 1024 * 1024;
    int maxJpegScans = kMaxJpegScans;
    int maxJpegPasses = kMaxJpegPasses;
    // Asked as a picture's file is read (not a trace's); once it answers true
    // the decoder is handed no more of the file, finishes at once with what
    // it has, and the result is the failure Cancelled.
    std::function<bool()> cancelled;
};

// Why a JPEG of this layout is not decoded at 1 / denominator: CorruptData for
// too many scans, more than maxJpegPasses passes or an inconsistent progression,
// ImageTooLarge when coefficients and picture together pass the allocation
// limit; None when it may be decoded. why names the reason (for the log).
int jpegRefusal(const JpegLayout &layout, int denominator, const Limits &limits, QString *why = nullptr);

struct Result {
    QImage image;
    int error = None;   // one of Failure
    QString message;    // a sentence for the user; empty on success
    bool ok() const { return error == None; }
};

// The format of an image held in data, by its first bytes: "jpeg", "png",
// "tiff", "bmp", "gif", or empty for anything else.
QByteArray sniffFormat(const QByteArray &head);

// How many scans (start-of-scan segments) the JPEG data holds, found by walking
// its marker segments and stepping over each scan's coded data. Counting stops
// once it passes stopAfter. Data that ends early gives the scans seen so far.
int jpegScanCount(QByteArrayView data, int stopAfter = kMaxJpegScans);

// The format of the file at path by its first bytes, as sniffFormat; empty
// when it is no regular file or cannot be read. Never blocks on a pipe.
QByteArray sniffFile(const QString &path);

// Reads the image at path. A multi-page file gives its first page. Never blocks
// on a pipe or device and never decodes more than kMaxPixels.
Result readImageFile(const QString &path, const Limits &limits = {});

// An image decoded at a reduced scale: scale is the size of the image over the
// size of the file's full image (1, 1/2, 1/4 or 1/8); fullSize is the latter.
struct ScaledResult : Result {
    double scale = 1;
    QSize fullSize;
    // A first, coarser picture: a sharper one of the same file is on its way.
    bool preview = false;
};

// The scale at which to decode for showing at zoomPercent without enlarging
// the decoded image: the smallest of 1/8, 1/4, 1/2 and 1 that is at least
// zoomPercent / 100 (1 for anything that is not a positive number).
double decodeScaleFor(double zoomPercent);

// A first picture of a whole decode: the top of the image down to rows (of
// the full image), as readImageTopScaled gives it, handed to ready on the
// decoding thread as soon as the whole decode has those rows; the whole
// decode goes on. Given only where readImageTopScaled gives a top.
struct TopFirst {
    int rows = 0;
    std::function<void(ScaledResult &&top)> ready;
};

// Reads the image at path at the smallest scale at least wantedScale that its
// format offers without decoding the full image first: JPEG by its DCT scaling
// (1/2, 1/4, 1/8); any other format, and wantedScale of 1 or more, at full
// size. The file is checked as readImageFile checks it. With top, its top is
// handed on first (see TopFirst).
ScaledResult readImageFileScaled(const QString &path, double wantedScale, const Limits &limits = {},
                                 const TopFirst &top = {});

// The top of the image at path, at the scale readImageFileScaled gives, for a
// first picture while the whole one decodes: the rows of the full image above
// topRows decoded as the whole decode gives them, the rows below white; the
// picture has the whole one's size and is marked preview. Only a JPEG coded in
// one scan, decoded row by row at this scale, can stop early: for anything
// else, or when topRows reaches past three fifths of the image, nothing (the
// whole decode is as quick). Checked and refused as readImageFile checks and
// refuses.
std::optional<ScaledResult> readImageTopScaled(const QString &path, double wantedScale, int topRows,
                                               const Limits &limits = {});

// Reads a trace (a line drawing on white) as its ink at the scale
// readImageFileScaled would give a JPEG, whatever the format: the image is a
// 1-bit mask (colour 0 white, 1 black) of ceil(full size x scale) pixels, a
// pixel set where any pixel of the trace it covers is not white. A plain PNG
// is never decoded at full size. The file is checked as readImageFile checks
// it, and refused as it refuses.
ScaledResult readTraceScaled(const QString &path, double wantedScale, const Limits &limits = {});

// readTraceScaled for the trace's rows above topRows: a plain PNG is read
// little further (TraceInk::readInk; the rows not read are blank); any other
// trace is read whole.
ScaledResult readTraceTopScaled(const QString &path, double wantedScale, int topRows, const Limits &limits = {});

// The user's sentence for a failure about the file with the given name.
QString describe(int error, const QString &fileName);

} // namespace ImageDecode
