#pragma once
// The image files of one chart. A chart's "FILE NAME" names its front image in
// the month's Images folder; its traces, prepared overlay and back sit beside it
// under the same name with the last four characters (the extension) replaced.
//
// The name comes from the data file, so it is never allowed to reach outside
// the Images folder: names with a folder part, "..", NUL or control characters
// are not usable, and a file that resolves (through a link) outside the folder
// counts as missing.
#include <QString>
#include <array>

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

// The file name (without folder) for a role. The companion files exist only for
// names longer than their four-character extension; for shorter names they are
// empty.
QString fileNameFor(const QString &name, Role role);

// What a display found in the Images folder: for each role the path of the
// existing regular file (exact name first, else one differing only in letter
// case), or empty.
struct Found {
    std::array<QString, RoleCount> path;
    bool exists(Role role) const { return !path[size_t(role)].isEmpty(); }
    const QString &operator[](Role role) const { return path[size_t(role)]; }
};

// Looks up every file of the chart afresh. The folder is listed at most once,
// and only when an exact name is missing. Nothing is found for a name that is
// not usable.
Found findChartFiles(const QString &imagesFolder, const QString &name);

// True only when path names an existing regular file (links followed). Never
// reports a failure.
bool gbln_FileExists(const QString &path);

} // namespace ImageFiles
