#pragma once
// The layout of a data root as the wizard sees it: every ordinary (not hidden)
// sub-folder of the root is one production month, and a month's data file is its
// first ordinary file whose name ends in ".txt" in any letter case. Both lists are
// in ascending order of name, without regard to case.
//
// File names are bytes. A name that is not UTF-8 (a Windows-1252 "donn\xe9es.txt"
// from a Windows machine) is held with each byte that is not part of UTF-8 text
// as one code point U+DC80..U+DCFF, so that nativePath() gives the very bytes back.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MonthFolders {

// True when root names a folder whose entries can be listed.
bool canList(const QString &root);
// Names (not paths) of the months under root; empty when root is empty or cannot
// be listed.
QStringList list(const QString &root);
// Name (not path) of the month folder's data file, or "" when it has none.
QString dataFile(const QString &monthFolder);

// A file name's bytes as the program holds them, and back.
QString nameFromBytes(const QByteArray &bytes);
QByteArray nativePath(const QString &path);
// The name for people: bytes that are not UTF-8 read as Windows-1252.
QString readableName(const QString &name);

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

} // namespace MonthFolders
