#include "viewer/ImageDecode.h"

#include "ground/BoundedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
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

} // namespace

Result readImageFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return failure(Missing, name);

    qint64 size = 0;
    int error = None;
    QString detail;
    const int fd = openRegularFile(path, size, error, detail);
    if (fd < 0)
        return failure(error, name, detail);

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(CannotOpen, name);
    }
    if (size == 0)
        return failure(EmptyFile, name);
    if (size > kMaxFileBytes)
        return failure(FileTooLarge, name);

    const QByteArray head = file.peek(64);
    const QByteArray format = sniffFormat(head);
    if (format.isEmpty())
        return failure(UnsupportedFormat, name);
    if ((format == "bmp" && bmpCutShort(head, size)) || (format == "gif" && gifCutShort(file, size)))
        return failure(CorruptData, name);

    // The limit is process-wide; setting it here keeps it right whoever read
    // images before.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return failure(UnsupportedFormat, name);

    // Only the header is read here: a file that claims a huge image is refused
    // before any pixel is decoded.
    const QSize claimed = reader.size();
    if (claimed.isValid()) {
        if (claimed.isEmpty())
            return failure(CorruptData, name);
        if (claimed.width() > kMaxSide || claimed.height() > kMaxSide
            || qint64(claimed.width()) * claimed.height() > kMaxPixels) {
            return failure(ImageTooLarge, name,
                           QStringLiteral("(%1 x %2 pixels)").arg(claimed.width()).arg(claimed.height()));
        }
    }

    Result r;
    bool read = false;
    bool cutShort = false;
    {
        const CutShortWatch watch;
        read = reader.read(&r.image);
        cutShort = watch.cutShort();
    }
    if (cutShort)
        return failure(CorruptData, name);
    if (!read || r.image.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && claimed.isValid()
            && qint64(claimed.width()) * claimed.height() * 4 > qint64(kAllocationLimitMB) * 1024 * 1024)
            return failure(ImageTooLarge, name);
        return failure(CorruptData, name);
    }
    if (qint64(r.image.width()) * r.image.height() > kMaxPixels)
        return failure(ImageTooLarge, name);
    return r;
}

} // namespace ImageDecode
