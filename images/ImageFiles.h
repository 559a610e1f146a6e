#pragma once
// The image files of one chart. A chart's "FILE NAME" names its front image in
// the month's Images folder; its traces, prepared overlay and back sit beside it
// under the same name with the last four characters (the extension) replaced.
//
// The name comes from the data file, so it is never allowed to reach outside
// the Images folder: names with a folder part, "..", NUL or control characters
// are not usable, and a file that resolves (through a link) outside the folder
// counts as missing.
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace ImageFiles {

enum Role {
    Front = 0,     // the name itself
    Prepared,      // "a.jpg": overlay drawn in advance
    TraceBlue,     // ".rs"
    TraceRed,      // ".bs"
    TraceBlack,    // ".gs"
    BackFirst,     // ".jbac"
    BackSecond,    // "b.jpg"
    BackThird,     // ".tif"
    RoleCount
};

// The chart has an image at all: not empty, not "N/A", not "LOST..." (any case).
bool hasImageName(const QString &name);
// The name is a plain file name that cannot lead out of the Images folder.
bool isSafeFileName(const QString &name);
// Both of the above: the image display may look for the chart's files.
bool isUsableName(const QString &name);

// Calls each(folderFd, name, type) for every entry of a folder but "." and
// "..", type being the entry's d_type (DT_UNKNOWN when the file system does not
// say), until each answers false. False when the folder cannot be opened, its
// reading stops short or each stopped it.
bool readFolder(const QByteArray &nativeFolder,
                const std::function<bool(int folderFd, const char *name, unsigned char type)> &each);

// The real path of a folder, ending in "/"; empty when it does not exist.
QByteArray realFolderOf(const QString &folder);
// path names a regular file (links followed) whose real place lies inside the
// folder whose real path (see realFolderOf) is given.
bool isFileInside(const QString &path, const QByteArray &realFolder);

// The file name (without folder) for a role. The companion files exist only for
// names longer than their four-character extension; for shorter names they are
// empty.
QString fileNameFor(const QString &name, Role role);

// What a display found in the Images folder: for each role the path of the
// existing regular file (exact name first, else one differing only in letter
// case), or empty. A path that holds bytes that are not UTF-8 holds them as
// ground/FileNames does; ImageDecode opens it by those bytes.
struct Found {
    std::array<QString, RoleCount> path;
    bool exists(Role role) const { return !path[size_t(role)].isEmpty(); }
    const QString &operator[](Role role) const { return path[size_t(role)]; }
};

// The names in one Images folder, listed once and kept across displays, by a
// key that ignores letter case and the Unicode normalisation form (a name in
// NFC finds the same name stored in NFD). Names are held by their bytes (see
// ground/FileNames.h); one that is not UTF-8 is found by its Windows-1252
// reading ("donn\xe9es.jpg" for "données.jpg"), and by the spelling with U+FFFD
// for its foreign bytes when that spelling stands for no other name. The listing is made again when the
// folder changes (another folder, or its modification or change time moved)
// and on a miss while the listing is too young to trust: a name added in the
// same clock tick as the listing leaves the folder's times as they were.
class FolderIndex
{
public:
    // Makes the index one of folder (the existing folder, ending in "/") as it
    // is now: lists it when it is another folder or has changed. False when
    // the folder cannot be read.
    bool refresh(const QString &folder);
    // The names in the folder last refreshed that match wanted but for case
    // and normalisation: wanted itself first when it is there, then the others
    // in plain text order; none when there are none.
    QStringList candidates(const QString &wanted);
    // The listing is old enough to trust that a name it lacks is not there.
    bool trusted() const { return m_complete && !listingMayBeStale(); }
    // How many times the folder has been listed (for tests and benchmarks).
    int listings() const { return m_listings; }
    // The key two matching names share.
    static QString keyOf(const QString &name);

    // What tells one state of a folder from another: which folder it is and
    // when its entries last changed.
    struct Stamp {
        quint64 device = 0, inode = 0;
        qint64 modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp &) const = default;
        // A listing begun at listedAtNs (wall clock) holds every name of the
        // folder in this state: it began well past the folder's last change.
        // A change within the file system's clock tick (as coarse as 2 s on
        // some) leaves the folder's times as they were.
        bool listedWellAfter(qint64 listedAtNs) const;
    };
    // False when the folder is not there.
    static bool stampOf(const QString &folder, Stamp &stamp);

private:
    void list(const QString &folder, const Stamp &stamp);
    bool listingMayBeStale() const;
    bool relistOnMiss() const;
    QStringList lossyCandidates(const QString &key) const;

    QString m_folder;
    Stamp m_stamp;
    qint64 m_listedAtNs = 0;
    bool m_complete = false;   // the folder could be read to its end
    QHash<QString, QStringList> m_names;
    QHash<QString, QStringList> m_lossy;   // names not in UTF-8, by their U+FFFD spelling
    int m_listings = 0;
};

// Looks up every file of the chart, as the folder is now: the index is listed
// again when the folder has changed, a name it lacks is missing (while the
// listing is young the file system is asked as well), and every name found is
// checked to be a regular file inside the folder. The exact name is preferred
// to one differing in case or normalisation form. Nothing is found for a name
// that is not usable.
Found findChartFiles(const QString &imagesFolder, const QString &name, FolderIndex &index);
// The same with an index of its own: the folder is listed when a name is missing.
Found findChartFiles(const QString &imagesFolder, const QString &name);

// True only when path names an existing regular file (links followed). Never
// reports a failure.
bool gbln_FileExists(const QString &path);

} // namespace ImageFiles
