#include "images/ImageDecode.h"

#include "ground/BoundedFile.h"
#include "ground/FileNames.h"
#include "ground/Log.h"
#include "images/ImageBuffer.h"
#include "images/JpegRows.h"
#include "images/Overlay.h"
#include "images/TraceInk.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace ImageDecode {

QByteArray sniffFormat(const QByteArray &head)
{
    const auto starts = [&head](const char *magic, int n) {
        return head.size() >= n && std::memcmp(head.constData(), magic, size_t(n)) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return "jpeg";
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return "png";
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return "tiff";
    if (starts("BM", 2) && head.size() >= 14)
        return "bmp";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    return {};
}

namespace {

bool isProgressiveFrame(uchar marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
bool isFrame(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

qint64 ceilDiv(qint64 a, qint64 b) { return b > 0 ? (a + b - 1) / b : 0; }

// One pass over a block, in the units of JpegLayout::scanWork.
constexpr int kPass = 63;

// Blocks of one component across and down, as the decoder lays them out.
QSize componentBlocks(const JpegLayout &layout, const JpegLayout::Component &c)
{
    int hMax = 1, vMax = 1;
    for (const JpegLayout::Component &o : layout.components) {
        hMax = std::max(hMax, o.h);
        vMax = std::max(vMax, o.v);
    }
    return QSize(int(ceilDiv(ceilDiv(qint64(layout.width) * c.h, hMax), 8)),
                 int(ceilDiv(ceilDiv(qint64(layout.height) * c.v, vMax), 8)));
}

// The progression so far: for every component and coefficient, the bit
// position its last scan coded down to (-1: not coded yet).
class Progression
{
public:
    explicit Progression(int components) : m_bits(size_t(std::max(components, 0)))
    {
        for (auto &c : m_bits)
            c.fill(-1);
    }
    // Takes one scan of the given components; false when it breaks the rules:
    // a band other than DC alone or one AC range of one component, a
    // refinement by other than one bit, an AC band before its DC, or a scan
    // starting from another bit than the one its band was left at.
    bool scan(const QList<int> &components, int ss, int se, int ah, int al)
    {
        bool ok = ss == 0 ? se == 0 : (ss <= se && se <= 63 && components.size() == 1);
        ok = ok && (ah == 0 || al == ah - 1) && al <= 13;
        for (const int c : components) {
            if (c < 0 || size_t(c) >= m_bits.size())
                return false;
            auto &bits = m_bits[size_t(c)];
            if (ss > 0 && bits[0] < 0)
                ok = false;
            for (int k = ss; k <= std::min(se, 63); ++k) {
                if (ah != std::max(bits[size_t(k)], 0))
                    ok = false;
                bits[size_t(k)] = al;
            }
        }
        return ok;
    }

private:
    std::vector<std::array<int, 64>> m_bits;
};

} // namespace

qint64 JpegLayout::imageBlocks() const
{
    qint64 total = 0;
    for (const Component &c : components) {
        const QSize b = componentBlocks(*this, c);
        total += qint64(b.width()) * b.height();
    }
    return total;
}

double JpegLayout::passes() const
{
    const qint64 blocks = imageBlocks();
    return blocks > 0 ? double(scanWork) / kPass / double(blocks) : 0;
}

qint64 JpegLayout::coefficientBytes() const
{
    if (!progressive && scans <= 1)
        return 0;
    qint64 total = 0;
    for (const Component &c : components) {
        const QSize b = componentBlocks(*this, c);
        total += ceilDiv(b.width(), c.h) * c.h * ceilDiv(b.height(), c.v) * c.v * 64 * 2;
    }
    return total;
}

qint64 JpegLayout::pictureBytes(int denominator) const
{
    const int d = std::max(denominator, 1);
    return ceilDiv(width, d) * ceilDiv(height, d) * (components.size() == 1 ? 1 : 4);
}

JpegLayout jpegLayout(QByteArrayView data, int stopAfter)
{
    JpegLayout layout;
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    const qsizetype size = data.size();
    if (size < 2 || p[0] != 0xFF || p[1] != 0xD8)
        return layout;
    const auto nextFF = [&](qsizetype from) {
        const void *hit = from < size ? std::memchr(p + from, 0xFF, size_t(size - from)) : nullptr;
        return hit ? qsizetype(static_cast<const uchar *>(hit) - p) : size;
    };
    bool framed = false;
    std::optional<Progression> progression;
    QList<qint64> blocksOf;   // per component of the frame
    qsizetype at = 2;
    while (at < size) {
        at = nextFF(at);          // bytes between segments are skipped, as the decoder does
        while (at < size && p[at] == 0xFF)
            ++at;                 // fill bytes
        if (at >= size)
            break;
        const uchar marker = p[at++];
        if (marker == 0xD9)       // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;             // no length follows
        if (at + 2 > size)
            break;
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
        if (length < 2)
            break;
        const uchar *segment = p + at + 2;
        const qsizetype segmentSize = std::min<qsizetype>(length - 2, size - at - 2);
        at += length;
        if (isFrame(marker) && !framed && segmentSize >= 6) {
            framed = true;
            layout.progressive = isProgressiveFrame(marker);
            layout.height = (segment[1] << 8) | segment[2];
            layout.width = (segment[3] << 8) | segment[4];
            const int count = segment[5];
            for (int i = 0; i < count && 6 + 3 * i + 2 < segmentSize; ++i) {
                const uchar *c = segment + 6 + 3 * i;
                layout.components.append({c[0], std::max(c[1] >> 4, 1), std::max(c[1] & 15, 1)});
            }
            for (const JpegLayout::Component &c : layout.components) {
                const QSize b = componentBlocks(layout, c);
                blocksOf.append(qint64(b.width()) * b.height());
            }
            if (layout.progressive)
                progression.emplace(int(layout.components.size()));
            continue;
        }
        if (marker != 0xDA)
            continue;
        if (++layout.scans > stopAfter)
            break;
        if (segmentSize >= 1) {
            const int count = segment[0];
            QList<int> inScan;
            for (int i = 0; i < count && 1 + 2 * i < segmentSize; ++i) {
                const int id = segment[1 + 2 * i];
                qsizetype index = -1;
                for (qsizetype j = 0; j < layout.components.size(); ++j) {
                    if (layout.components[j].id == id)
                        index = j;
                }
                inScan.append(int(index));
            }
            const qsizetype bands = 1 + 2 * count;
            int weight = kPass;
            if (bands + 2 < segmentSize) {
                const int ss = segment[bands], se = segment[bands + 1];
                const int ah = segment[bands + 2] >> 4, al = segment[bands + 2] & 15;
                if (progression && !progression->scan(inScan, ss, se, ah, al))
                    layout.inconsistent = true;
                if (progression && ss > 0 && ah > 0)
                    weight += 4 * (std::clamp(se, ss, 63) - ss + 1);
            } else if (progression) {
                layout.inconsistent = true;
            }
            for (const int index : inScan) {
                if (index >= 0)
                    layout.scanWork += blocksOf[index] * weight;
            }
        }
        // The scan's coded data runs to the next marker other than a stuffed
        // zero or a restart marker.
        for (;;) {
            at = nextFF(at);
            if (at + 1 >= size) {
                at = size;
                break;
            }
            const uchar next = p[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                at += 1;
            else
                break;
        }
    }
    return layout;
}

int jpegScanCount(QByteArrayView data, int stopAfter)
{
    return jpegLayout(data, stopAfter).scans;
}

int jpegRefusal(const JpegLayout &layout, int denominator, const Limits &limits, QString *why)
{
    const auto refuse = [why](int error, const QString &reason) {
        if (why)
            *why = reason;
        return error;
    };
    if (layout.scans > limits.maxJpegScans)
        return refuse(CorruptData, QStringLiteral("more than %1 scans").arg(limits.maxJpegScans));
    if (layout.inconsistent)
        return refuse(CorruptData, QStringLiteral("inconsistent progression sequence"));
    const qint64 blocks = layout.imageBlocks();
    if (blocks > 0 && layout.scanWork > blocks * kPass * limits.maxJpegPasses)
        return refuse(CorruptData, QStringLiteral("its scans pass over the image %1 times (at most %2)")
                                       .arg(layout.passes(), 0, 'f', 1)
                                       .arg(limits.maxJpegPasses));
    const qint64 bytes = layout.coefficientBytes() + layout.pictureBytes(denominator);
    if (bytes > limits.allocationBytes)
        return refuse(ImageTooLarge, QStringLiteral("decoding takes %1 MB (at most %2 MB)")
                                         .arg(ceilDiv(bytes, 1024 * 1024))
                                         .arg(limits.allocationBytes / (1024 * 1024)));
    if (why)
        why->clear();
    return None;
}

QString describe(int error, const QString &fileName)
{
    switch (error) {
    case None:
        return {};
    case Missing:
        return QStringLiteral("Cannot overlay image due to Integrated file missing");
    case NotRegularFile:
        return QStringLiteral("\"%1\" is a folder or a special file, not an image file.").arg(fileName);
    case EmptyFile:
        return QStringLiteral("The image file \"%1\" is empty.").arg(fileName);
    case FileTooLarge:
        return QStringLiteral("The image file \"%1\" is too large to open (more than %2 MB).")
            .arg(fileName)
            .arg(kMaxFileBytes / (1024 * 1024));
    case UnsupportedFormat:
        return QStringLiteral("The file \"%1\" is not a JPEG, PNG, TIFF, BMP or GIF image.").arg(fileName);
    case ImageTooLarge:
        return QStringLiteral("The image in \"%1\" is too large to show.").arg(fileName);
    case CorruptData:
        return QStringLiteral("The image file \"%1\" is damaged or incomplete and cannot be shown.").arg(fileName);
    case CannotOpen:
        return QStringLiteral("The image file \"%1\" cannot be opened.").arg(fileName);
    case OutOfMemory:
        return QStringLiteral("There is not enough memory to show the image \"%1\".").arg(fileName);
    case NoImage:
        return QStringLiteral("There is no chart image to draw on.");
    case DisplayFailed:
        return QStringLiteral("The image \"%1\" could not be shown.").arg(fileName);
    case Cancelled:
        return QStringLiteral("The image \"%1\" was not read to its end: it was no longer wanted.").arg(fileName);
    }
    return QStringLiteral("The image file \"%1\" cannot be shown.").arg(fileName);
}

namespace {

Result failure(int error, const QString &fileName, const QString &detail = QString())
{
    Result r;
    r.error = error;
    r.message = describe(error, fileName);
    if (!detail.isEmpty())
        r.message += QLatin1Char(' ') + detail;
    return r;
}

// Opens path for reading only when it is a regular file. The descriptor is
// opened without waiting, so a pipe or device put in the image's place cannot
// hold the program up; its type is checked on the open descriptor itself.
int openRegularFile(const QString &path, qint64 &size, int &error, QString &detail)
{
    BoundedFile file = BoundedFile::open(path, -1);
    switch (file.error()) {
    case BoundedFile::Error::None:
        size = file.size();
        return file.release();
    case BoundedFile::Error::Missing: error = Missing; break;
    case BoundedFile::Error::NotAFile: error = NotRegularFile; break;
    case BoundedFile::Error::TooLarge:
    case BoundedFile::Error::CannotOpen:
        error = CannotOpen;
        detail = QString::fromLocal8Bit(std::strerror(file.systemError()));
        break;
    }
    return -1;
}

// The JPEG decoder fills in what is missing from a file cut short, and decodes
// a progression out of order, and only says so in a warning; while an image
// is read, such warnings are caught here. Images decode on several threads at
// once: one handler serves every watch (installed by the first, put back by the
// last), and each thread learns only of its own decoder's warnings.
class DamageWatch
{
public:
    DamageWatch()
    {
        t_damaged = false;
        t_watching = true;
        const QMutexLocker lock(&s_lock);
        if (s_watches++ == 0)
            s_previous = qInstallMessageHandler(&DamageWatch::handler);
    }
    ~DamageWatch()
    {
        t_watching = false;
        const QMutexLocker lock(&s_lock);
        if (--s_watches == 0)
            qInstallMessageHandler(s_previous.exchange(nullptr));
    }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;
    bool damaged() const { return t_damaged; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const bool fromDecoder = context.category && qstrncmp(context.category, "qt.gui.imageio", 14) == 0;
        if (t_watching && fromDecoder
            && (message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)
                || message.contains(QLatin1String("inconsistent progression"), Qt::CaseInsensitive))) {
            t_damaged = true;
            return;
        }
        if (const QtMessageHandler previous = s_previous.load())
            previous(type, context, message);
        else
            qt_message_output(type, context, message);
    }
    static inline thread_local bool t_damaged = false;
    static inline thread_local bool t_watching = false;
    static inline QMutex s_lock;
    static inline int s_watches = 0;
    static inline std::atomic<QtMessageHandler> s_previous{nullptr};
};

quint32 le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

// The BMP decoder leaves the rows missing from a file cut short unwritten; an
// uncompressed bitmap's size is known from its header, so check it.
bool bmpCutShort(const QByteArray &head, qint64 fileSize)
{
    if (head.size() < 30)
        return true;
    const qint64 pixelsAt = le32(head, 10);
    const quint32 headerSize = le32(head, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(head, 18);
        height = le16(head, 20);
        bits = le16(head, 24);
    } else if (headerSize >= 40 && head.size() >= 34) {
        width = qint32(le32(head, 18));
        height = qint32(le32(head, 22));
        bits = le16(head, 28);
        compression = le32(head, 30);
    } else {
        return false;   // unknown header: the decoder judges
    }
    if (compression != 0 && compression != 3)   // run-length coded: no fixed size
        return false;
    const qint64 rowBytes = ((std::abs(width) * bits + 31) / 32) * 4;
    return fileSize < pixelsAt + rowBytes * std::abs(height);
}

// A GIF ends with its trailer byte; one cut short does not.
bool gifCutShort(QFile &file, qint64 fileSize)
{
    char last = 0;
    return !file.seek(fileSize - 1) || !file.getChar(&last) || last != 0x3B || !file.seek(0);
}

// Walks the whole file's markers, mapped into memory (read when it cannot be).
JpegLayout layoutOf(QFile &file, qint64 fileSize, const Limits &limits)
{
    if (uchar *mapped = file.map(0, fileSize)) {
        const JpegLayout layout = jpegLayout(QByteArrayView(mapped, fileSize), limits.maxJpegScans);
        file.unmap(mapped);
        return layout;
    }
    const QByteArray all = file.readAll();
    JpegLayout layout = jpegLayout(all, limits.maxJpegScans);
    if (!file.seek(0))
        layout.inconsistent = true;
    return layout;
}

} // namespace

namespace {

// A refused image, logged with why (the reason for the log, else the message).
ScaledResult scaledFailure(int error, const QString &fileName, const QString &detail = QString(),
                           const QString &why = QString())
{
    ScaledResult s;
    static_cast<Result &>(s) = failure(error, fileName, detail);
    qCInfo(lcImages).noquote() << "image refused:" << fileName << error << (why.isEmpty() ? s.message : why);
    return s;
}

// Reads the image's ink at 1 / denominator (after decode()'s checks).
ScaledResult decodeInk(QFile &file, QImageReader &reader, const QByteArray &head, const QString &name, QSize claimed,
                       int denominator, const Limits &limits, int topRows)
{
    ScaledResult r;
    if (TraceInk::pngHeader(head).foldable() && claimed.isValid()) {
        const TraceInk::Result folded = TraceInk::readInk(file, denominator, topRows);
        switch (folded.error) {
        case TraceInk::Error::None:
            r.image = folded.mask;
            r.scale = 1.0 / denominator;
            r.fullSize = claimed;
            return r;
        case TraceInk::Error::OutOfMemory:
            return scaledFailure(OutOfMemory, name);
        case TraceInk::Error::Corrupt:
            return scaledFailure(CorruptData, name, QString(), QStringLiteral("its PNG data is damaged or cut short"));
        case TraceInk::Error::Unsupported:
            break;
        }
        if (!file.seek(0))
            return scaledFailure(CannotOpen, name);
    }
    bool read = false;
    bool cutShort = false;
    QImage full;
    {
        const DamageWatch watch;
        read = reader.read(&full);
        cutShort = watch.damaged();
    }
    if (cutShort || !read || full.isNull()) {
        if (!cutShort && reader.error() == QImageReader::InvalidDataError && claimed.isValid()
            && qint64(claimed.width()) * claimed.height() * 4 > limits.allocationBytes)
            return scaledFailure(ImageTooLarge, name);
        return scaledFailure(CorruptData, name);
    }
    r.image = Overlay::inkMask(full, denominator);
    if (r.image.isNull())
        return scaledFailure(OutOfMemory, name);
    r.scale = 1.0 / denominator;
    r.fullSize = full.size();
    return r;
}

// A file as the decoder reads it, until the picture is no longer wanted: then
// no more bytes, and the decoder ends as on a file cut short, without reading
// or decoding the rest of the file's data.
class CancellableRead : public QIODevice
{
public:
    CancellableRead(QFile &file, std::function<bool()> cancelled) : m_file(file), m_cancelled(std::move(cancelled))
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        seek(file.pos());
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled())
            return -1;
        return m_file.read(data, maxSize);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    std::function<bool()> m_cancelled;
};

// The DCT scaling the image reader takes for a JPEG of size asked for out:
// the largest of 1, 2, 4 and 8 not above the smaller whole ratio of the sides.
int readerDenominator(QSize size, QSize out)
{
    if (out.isEmpty())
        return 1;
    const int ratio = std::min(size.width() / out.width(), size.height() / out.height());
    return ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
}

// Asked for the top rows of an image that cannot be decoded apart.
constexpr int kWholeOnly = -1;

// The top rows of picture, the rows below white, as a first picture of the
// whole one; OutOfMemory when no picture could be made.
ScaledResult topPicture(const QImage &picture, int rows, int denominator, QSize fullSize)
{
    ScaledResult top;
    top.image = ImageBuffer::allocate(picture.size(), picture.format());
    if (top.image.isNull()) {
        top.error = OutOfMemory;
        return top;
    }
    const size_t rowBytes = size_t(std::min(picture.bytesPerLine(), top.image.bytesPerLine()));
    for (int y = 0; y < top.image.height(); ++y) {
        if (y < rows)
            std::memcpy(top.image.scanLine(y), picture.constScanLine(y), rowBytes);
        else
            std::memset(top.image.scanLine(y), 0xff, size_t(top.image.bytesPerLine()));
    }
    top.scale = 1.0 / denominator;
    top.fullSize = fullSize;
    top.preview = true;
    return top;
}

// Opens path as a regular file of a sane size, checks its format and header,
// and decodes it: a JPEG at 1 / denominator by the decoder's DCT scaling (so
// nothing is rescaled afterwards), any other format in full. With ink, what
// comes back is the image's ink mask at 1 / denominator (TraceInk): a plain
// PNG is folded into it row by row, anything else decoded in full first.
// With topRows, only the rows above it (see readImageTopScaled and
// readTraceTopScaled); kWholeOnly when a picture's top cannot be decoded apart.
// With first, a picture's top is handed on while the whole decodes.
ScaledResult decode(const QString &path, int denominator, const Limits &limits, bool ink = false, int topRows = 0,
                    const TopFirst &first = {})
{
    const QString name = FileNames::readableName(QFileInfo(path).fileName());
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return scaledFailure(Missing, name);

    qint64 size = 0;
    int error = None;
    QString detail;
    const int fd = openRegularFile(path, size, error, detail);
    if (fd < 0)
        return scaledFailure(error, name, detail);

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return scaledFailure(CannotOpen, name);
    }
    if (size == 0)
        return scaledFailure(EmptyFile, name);
    if (size > kMaxFileBytes)
        return scaledFailure(FileTooLarge, name);

    const QByteArray head = file.peek(64);
    const QByteArray format = sniffFormat(head);
    if (format.isEmpty())
        return scaledFailure(UnsupportedFormat, name);
    if ((format == "bmp" && bmpCutShort(head, size)) || (format == "gif" && gifCutShort(file, size)))
        return scaledFailure(CorruptData, name);
    std::optional<JpegLayout> jpeg;
    if (format == "jpeg")
        jpeg = layoutOf(file, size, limits);
    if (jpeg && jpeg->scans > limits.maxJpegScans)
        return scaledFailure(CorruptData, name,
                             QStringLiteral("(It is coded in more than %1 passes.)").arg(limits.maxJpegScans),
                             QStringLiteral("more than %1 scans").arg(limits.maxJpegScans));

    // The limit is process-wide; setting it here keeps it right whoever read
    // images before.
    QImageReader::setAllocationLimit(int(std::max<qint64>(limits.allocationBytes / (1024 * 1024), 1)));
    // A picture that may stop being wanted is read through CancellableRead
    // (a trace's ink is read from the file directly: see decodeInk).
    std::optional<CancellableRead> cancellable;
    if (limits.cancelled && !ink)
        cancellable.emplace(file, limits.cancelled);
    QImageReader reader(cancellable ? static_cast<QIODevice *>(&*cancellable) : &file, format);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return scaledFailure(UnsupportedFormat, name);

    // Only the header is read here: a file that claims a huge image is refused
    // before any pixel is decoded.
    const QSize claimed = reader.size();
    if (claimed.isValid()) {
        if (claimed.isEmpty())
            return scaledFailure(CorruptData, name);
        if (claimed.width() > kMaxSide || claimed.height() > kMaxSide
            || qint64(claimed.width()) * claimed.height() > kMaxPixels) {
            return scaledFailure(ImageTooLarge, name,
                                 QStringLiteral("(%1 x %2 pixels)").arg(claimed.width()).arg(claimed.height()));
        }
    }
    if (ink)
        return decodeInk(file, reader, head, name, claimed, denominator, limits, topRows);
    if (format != "jpeg" || !claimed.isValid())
        denominator = 1;
    if (jpeg) {
        QString why;
        if (const int refused = jpegRefusal(*jpeg, denominator, limits, &why))
            return scaledFailure(refused, name, QString(), why);
    }
    ScaledResult r;
    const QSize out((claimed.width() + denominator - 1) / denominator,
                    (claimed.height() + denominator - 1) / denominator);
    // A colour or grey JPEG is decoded here, band by band, when the image
    // reader would reach its scale by the DCT alone (it scales a picture of
    // another width further), so that the pixels are the reader's.
    const bool banded = jpeg && claimed.isValid() && (jpeg->components.size() == 1 || jpeg->components.size() == 3)
                        && readerDenominator(claimed, out) == denominator;
    // Its top comes apart from the rest only when it is coded in one scan.
    const int top = topRows > 0 ? topRows : first.ready ? std::max(first.rows, 0) : 0;
    const int outRows = int((qint64(top) + denominator - 1) / denominator);
    const bool topApart = top > 0 && banded && !jpeg->progressive && jpeg->scans == 1
                          && qint64(outRows) * denominator * 5 <= qint64(claimed.height()) * 3;
    ScaledResult wholeOnly;
    wholeOnly.error = kWholeOnly;
    if (topRows > 0 && !topApart)
        return wholeOnly;
    if (denominator > 1)
        reader.setScaledSize(out);

    // The decoder writes into a picture of the size and format it will make
    // when handed one: a large picture gets large pages (ImageBuffer).
    if (jpeg && claimed.isValid() && !jpeg->components.isEmpty())
        r.image = ImageBuffer::allocate(out, jpeg->components.size() == 1 ? QImage::Format_Grayscale8
                                                                          : QImage::Format_RGB32);
    if (topRows > 0 && r.image.isNull())
        return scaledFailure(OutOfMemory, name);
    // The top, once its rows are decoded: kept when it is all that is asked
    // for (the decode stops there), else handed on.
    std::optional<ScaledResult> kept;
    bool handed = false;
    const auto bandDone = [&](int rows) {
        if (!topApart || rows < outRows || handed)
            return true;
        handed = true;
        ScaledResult t = topPicture(r.image, outRows, denominator, claimed);
        if (topRows > 0) {
            kept = std::move(t);
            return false;
        }
        if (t.ok())
            first.ready(std::move(t));
        return true;
    };
    bool read = false;
    bool cutShort = false;
    // One decoded here that is no longer wanted stops at once.
    if (banded && !r.image.isNull()) {
        switch (JpegRows::decode(file, denominator, r.image, limits.cancelled, bandDone)) {
        case JpegRows::Outcome::Done:
            read = true;
            break;
        case JpegRows::Outcome::Damaged:
            read = true;
            cutShort = true;
            break;
        case JpegRows::Outcome::Cancelled:
            if (kept && !kept->ok())
                return scaledFailure(kept->error, name);
            if (kept)
                return std::move(*kept);
            return scaledFailure(Cancelled, name);
        case JpegRows::Outcome::Failed:
            return scaledFailure(CorruptData, name);
        case JpegRows::Outcome::Unsupported: {
            // Left to the image reader after all, whole, a new one from the
            // file's start (the first has read past it).
            if (topRows > 0)
                return wholeOnly;
            if (!file.seek(0))
                return scaledFailure(CannotOpen, name);
            QImageReader again(&file, format);
            again.setAutoDetectImageFormat(false);
            again.setScaledSize(reader.scaledSize());
            const DamageWatch watch;
            read = again.read(&r.image);
            cutShort = watch.damaged();
            break;
        }
        }
    } else {
        const DamageWatch watch;
        read = reader.read(&r.image);
        cutShort = watch.damaged();
    }
    if ((cutShort || !read) && limits.cancelled && limits.cancelled())
        return scaledFailure(Cancelled, name);
    if (cutShort)
        return scaledFailure(CorruptData, name, QString(), QStringLiteral("the decoder found it cut short or out of order"));
    if (!read || r.image.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && claimed.isValid()
            && qint64(claimed.width()) * claimed.height() * 4 > limits.allocationBytes)
            return scaledFailure(ImageTooLarge, name);
        return scaledFailure(CorruptData, name);
    }
    if (qint64(r.image.width()) * r.image.height() > kMaxPixels)
        return scaledFailure(ImageTooLarge, name);
    r.scale = 1.0 / denominator;
    r.fullSize = denominator > 1 ? claimed : r.image.size();
    return r;
}

} // namespace

QByteArray sniffFile(const QString &path)
{
    qint64 size = 0;
    int error = None;
    QString detail;
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return {};
    const int fd = openRegularFile(path, size, error, detail);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return sniffFormat(file.read(64));
}

Result readImageFile(const QString &path, const Limits &limits)
{
    return decode(path, 1, limits);
}

double decodeScaleFor(double zoomPercent)
{
    if (!(zoomPercent > 0) || !std::isfinite(zoomPercent))
        return 1;
    double scale = 1;
    while (scale > 0.125 && scale / 2 >= zoomPercent / 100)
        scale /= 2;
    return scale;
}

ScaledResult readImageFileScaled(const QString &path, double wantedScale, const Limits &limits, const TopFirst &top)
{
    const double scale = decodeScaleFor(wantedScale * 100);
    return decode(path, int(std::lround(1 / scale)), limits, false, 0, top);
}

std::optional<ScaledResult> readImageTopScaled(const QString &path, double wantedScale, int topRows,
                                               const Limits &limits)
{
    if (topRows <= 0)
        return std::nullopt;
    const double scale = decodeScaleFor(wantedScale * 100);
    ScaledResult r = decode(path, int(std::lround(1 / scale)), limits, false, topRows);
    if (r.error == kWholeOnly)
        return std::nullopt;
    return r;
}

ScaledResult readTraceScaled(const QString &path, double wantedScale, const Limits &limits)
{
    const double scale = decodeScaleFor(wantedScale * 100);
    return decode(path, int(std::lround(1 / scale)), limits, true);
}

ScaledResult readTraceTopScaled(const QString &path, double wantedScale, int topRows, const Limits &limits)
{
    const double scale = decodeScaleFor(wantedScale * 100);
    return decode(path, int(std::lround(1 / scale)), limits, true, std::max(topRows, 0));
}

} // namespace ImageDecode
