/*
 * Converts file names between raw bytes and QString. Valid UTF-8 decodes as usual; otherwise each
 * byte from 0x80 up becomes one code point U+DC80..U+DCFF, and nativePath() turns those back into
 * their bytes. readableName() and lossyName() show such names to people. ReachablePath opens a
 * name that QFile cannot encode by its own bytes and hands out a /proc/self/fd path to it.
 */
#include "ground/FileNames.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace FileNames {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Only bytes 0x80..0xFF are ever escaped, so a U+DC00..U+DC7F in a name stays text.
bool isEscapedByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }

} // namespace

QString nameFromBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    // Once any byte is invalid, every byte from 0x80 up is escaped, even the ones that formed
    // valid UTF-8, so the round trip stays byte-exact.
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
    // The loop runs to i == size so that the last run is flushed: "a", U+DCE9, "b" gives "a",
    // 0xE9, "b".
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

bool hasForeignBytes(const QString &name) { return std::any_of(name.cbegin(), name.cend(), isEscapedByte); }

QString readableName(const QString &name)
{
    if (!hasForeignBytes(name))
        return name;
    QStringDecoder cp1252("windows-1252");
    // Without a Windows-1252 codec, the name is returned with its escapes in place.
    return cp1252.isValid() ? cp1252(nativePath(name)) : name;
}

QString lossyName(const QString &name)
{
    return hasForeignBytes(name) ? QString::fromUtf8(nativePath(name)) : name;
}

ReachablePath::ReachablePath(const QString &path) : m_path(path)
{
    const QByteArray native = nativePath(path);
    // If QFile's own encoding already gives these bytes, the path works as it stands and no
    // descriptor is held.
    if (native == QFile::encodeName(path))
        return;
    // If this open fails, m_path keeps the original path.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd >= 0)
        m_path = QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

ReachablePath::~ReachablePath()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace FileNames
