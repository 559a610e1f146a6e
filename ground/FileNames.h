#pragma once
// File names as bytes. A name that is not UTF-8 (a Windows-1252 "donn\xe9es.txt"
// from a Windows machine) is held with each byte that is not part of UTF-8 text
// as one code point U+DC80..U+DCFF, so that nativePath() gives the very bytes back.
#include <QByteArray>
#include <QString>

namespace FileNames {

// A file name's bytes as the program holds them, and back.
QString nameFromBytes(const QByteArray &bytes);
QByteArray nativePath(const QString &path);
// The name holds bytes that are not UTF-8.
bool hasForeignBytes(const QString &name);
// The name for people: bytes that are not UTF-8 read as Windows-1252.
QString readableName(const QString &name);
// The name as a lossy UTF-8 reading of its bytes spells it: each byte that is
// not UTF-8 becomes U+FFFD.
QString lossyName(const QString &name);

// A path under which anything that opens files by name reaches the file at
// `path`, also when its name cannot be written in UTF-8: the file is then opened
// by its bytes and reached through /proc/self/fd while this object lives.
class ReachablePath
{
public:
    explicit ReachablePath(const QString &path);
    ~ReachablePath();
    ReachablePath(const ReachablePath &) = delete;
    ReachablePath &operator=(const ReachablePath &) = delete;
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace FileNames
