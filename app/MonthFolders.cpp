/*
 * Converts file names between their raw bytes and QString without losing a byte, finds month
 * folders and their data files, and makes files with non-UTF-8 names reachable. dataFile() reads
 * the folder with readdir(), because a QString listing would not keep undecodable names. Each name
 * then goes through nameFromBytes(), and nativePath() turns a held name back into the same bytes.
 * ReachablePath opens such a file by its bytes and holds the descriptor for as long as the object
 * lives.
 */
#include "app/MonthFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MonthFolders {
namespace {

// A byte is held as kEscapeBase plus the byte. Only bytes 0x80 and above are escaped, so held code
// points fall in U+DC80..U+DCFF, the range isEscapedByte() accepts.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }

bool endsWithTxt(const QByteArray &name)
{
    // A name of exactly ".txt" is too short to pass, and "DATA.TXT" passes because the suffix is
    // lowered first.
    return name.size() > 4 && name.right(4).toLower() == ".txt";
}

bool isRegularFile(const QByteArray &path)
{
    struct stat st {};
    // stat() follows symbolic links, so a link to a regular file also counts.
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool canList(const QString &root)
{
    // An empty path would mean the working folder to QDir; it never names a root.
    if (root.isEmpty())
        return false;
    const QFileInfo info(root);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QStringList list(const QString &root)
{
    if (!canList(root))
        return {};
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString nameFromBytes(const QByteArray &bytes)
{
    // If any sequence is not valid UTF-8, hasError() is set, and the whole name is rebuilt below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    // Every byte of 0x80 or above is escaped, even one that is part of a valid sequence:
    // "donn\xe9es.txt" becomes "donn", U+DCE9, "es.txt".
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = uchar(b);
        out += u < 0x80 ? QChar(u) : QChar(char16_t(kEscapeBase + u));
    }
    return out;
}

QByteArray nativePath(const QString &path)
{
    QByteArray out;
    qsizetype runStart = 0;
    // i goes one past the end so that the last run of text is written. For "a", U+DCE9, "b", the
    // output is "a", byte 0xE9, then "b".
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isEscapedByte(path.at(i)))
            continue;
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        if (i < path.size())
            out += char(path.at(i).unicode() - kEscapeBase);
        runStart = i + 1;
    }
    return out;
}

QString readableName(const QString &name)
{
    if (std::none_of(name.cbegin(), name.cend(), isEscapedByte))
        return name;
    QStringDecoder cp1252("windows-1252");
    // If no Windows-1252 decoder is available, the name is returned with its escapes.
    return cp1252.isValid() ? cp1252(nativePath(name)) : name;
}

QString dataFile(const QString &monthFolder)
{
    if (!canList(monthFolder))
        return QString();
    QByteArray folder = nativePath(monthFolder);
    if (!folder.endsWith('/'))
        folder += '/';
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return QString();
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || !endsWithTxt(name) || !isRegularFile(folder + name))
            continue;
        names << nameFromBytes(name);
    }
    ::closedir(dir);
    // Names that differ only in case are ordered case-sensitively, so "A.txt" comes before "a.txt"
    // and the result does not depend on readdir order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names.isEmpty() ? QString() : names.first();
}

ReachablePath::ReachablePath(const QString &path) : m_path(path)
{
    const QByteArray native = nativePath(path);
    // When Qt's own encoding already gives these bytes, the path is used as it is and no file is
    // opened.
    if (native == QFile::encodeName(path))
        return;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_CLOEXEC keeps the descriptor out of
    // child processes. If the open fails, the original path is kept.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd >= 0)
        m_path = QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

ReachablePath::~ReachablePath()
{
    // After this, the /proc/self/fd path no longer reaches the file. Copying is deleted, so the
    // descriptor is closed only once.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace MonthFolders
