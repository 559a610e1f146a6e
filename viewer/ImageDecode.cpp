#include "viewer/ImageDecode.h"

#include "ground/BoundedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int jpegScanCount(QByteArrayView data, int stopAfter)
{
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    const qsizetype size = data.size();
    if (size < 2 || p[0] != 0xFF || p[1] != 0xD8)
        return 0;
    const auto nextFF = [&](qsizetype from) {
        const void *hit = from < size ? std::memchr(p + from, 0xFF, size_t(size - from)) : nullptr;
        return hit ? qsizetype(static_cast<const uchar *>(hit) - p) : size;
    };
    int scans = 0;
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
        at += length;
        if (marker != 0xDA)
            continue;
        if (++scans > stopAfter)
            break;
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
    return scans;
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

// The JPEG decoder fills in what is missing from a file cut short and only says
// so in a warning; while an image is read, such warnings are caught here.
class CutShortWatch
{
public:
    CutShortWatch()
    {
        s_cutShort = false;
        m_previous = qInstallMessageHandler(&CutShortWatch::handler);
        s_previous = m_previous;
    }
    ~CutShortWatch()
    {
        qInstallMessageHandler(m_previous);
        s_previous = nullptr;
    }
    CutShortWatch(const CutShortWatch &) = delete;
    CutShortWatch &operator=(const CutShortWatch &) = delete;
    bool cutShort() const { return s_cutShort; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const bool fromDecoder = context.category && qstrncmp(context.category, "qt.gui.imageio", 14) == 0;
        if (fromDecoder && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
            s_cutShort = true;
            return;
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline bool s_cutShort = false;
    static inline QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous = nullptr;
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

// Counts the scans of the whole file, mapped into memory (read when it cannot be).
bool tooManyScans(QFile &file, qint64 fileSize)
{
    int scans = 0;
    if (uchar *mapped = file.map(0, fileSize)) {
        scans = jpegScanCount(QByteArrayView(mapped, fileSize));
        file.unmap(mapped);
    } else {
        const QByteArray all = file.readAll();
        scans = jpegScanCount(all);
        if (!file.seek(0))
            return true;
    }
    return scans > kMaxJpegScans;
}

} // namespace

namespace {

ScaledResult scaledFailure(int error, const QString &fileName, const QString &detail = QString())
{
    ScaledResult s;
    static_cast<Result &>(s) = failure(error, fileName, detail);
    return s;
}

// Opens path as a regular file of a sane size, checks its format and header,
// and decodes it: a JPEG at 1 / denominator by the decoder's DCT scaling (so
// nothing is rescaled afterwards), any other format in full.
ScaledResult decode(const QString &path, int denominator)
{
    const QString name = QFileInfo(path).fileName();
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
    if (format == "jpeg" && tooManyScans(file, size))
        return scaledFailure(CorruptData, name,
                             QStringLiteral("(It is coded in more than %1 passes.)").arg(kMaxJpegScans));

    // The limit is process-wide; setting it here keeps it right whoever read
    // images before.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QImageReader reader(&file, format);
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
    if (format != "jpeg" || !claimed.isValid())
        denominator = 1;
    if (denominator > 1)
        reader.setScaledSize(QSize((claimed.width() + denominator - 1) / denominator,
                                   (claimed.height() + denominator - 1) / denominator));

    ScaledResult r;
    bool read = false;
    bool cutShort = false;
    {
        const CutShortWatch watch;
        read = reader.read(&r.image);
        cutShort = watch.cutShort();
    }
    if (cutShort)
        return scaledFailure(CorruptData, name);
    if (!read || r.image.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && claimed.isValid()
            && qint64(claimed.width()) * claimed.height() * 4 > qint64(kAllocationLimitMB) * 1024 * 1024)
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

Result readImageFile(const QString &path)
{
    return decode(path, 1);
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

ScaledResult readImageFileScaled(const QString &path, double wantedScale)
{
    const double scale = decodeScaleFor(wantedScale * 100);
    return decode(path, int(std::lround(1 / scale)));
}

} // namespace ImageDecode
