#include "images/FolderNames.h"

#include "ground/AsciiText.h"
#include "ground/BytesHash.h"
#include "ground/FileNames.h"
#include "images/ImageFiles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ImageFiles {

namespace {

bool isAscii(QByteArrayView t)
{
    return std::all_of(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// name + suffix in ASCII lower case, written at out: the key of a plain ASCII
// name (the key FolderIndex::keyOf makes of it). False, part written, at the
// first byte that is not ASCII.
bool lowerInto(char *out, QByteArrayView name, QByteArrayView suffix)
{
    return lowerAscii(name.data(), out, size_t(name.size()))
        && lowerAscii(suffix.data(), out + name.size(), size_t(suffix.size()));
}

void lowerInto(std::string &out, QByteArrayView name, QByteArrayView suffix)
{
    out.resize(size_t(name.size() + suffix.size()));
    lowerInto(out.data(), name, suffix);
}

// The key of a short plain ASCII name + suffix, written in buffer; a null
// view for any other name.
constexpr qsizetype kShortKey = 128;
QByteArrayView shortKey(char (&buffer)[kShortKey], QByteArrayView name, QByteArrayView suffix)
{
    const qsizetype size = name.size() + suffix.size();
    if (size > kShortKey || !lowerInto(buffer, name, suffix))
        return {};
    return QByteArrayView(buffer, size);
}

// The key of any other name, as FolderIndex makes it.
QByteArray keyOf(const QString &name)
{
    return FolderIndex::keyOf(name).toUtf8();
}

// The entry is a regular file, or a link to one inside the folder (whose real
// path, ending in "/", is made in realFolder when a link first needs it), as
// findChartFiles would take it.
bool regularFileAt(const char *name, unsigned char type, const QString &folder, QByteArray &realFolder)
{
    if (type == DT_REG)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    if (realFolder.isEmpty()) {
        realFolder = realFolderOf(folder);
        if (realFolder.isEmpty())
            return false;
    }
    return isFileInside(folder + QLatin1Char('/') + FileNames::nameFromBytes(QByteArray(name)), realFolder);
}

} // namespace

FolderNames::FolderNames(const QStringList &names)
{
    for (const QString &n : names)
        addName(n);
    index();
}

void FolderNames::add(QByteArrayView key)
{
    if (key.size() > 0xFFFF)
        return;  // no file name is that long
    const char size[2] = {char(key.size() & 0xFF), char(key.size() >> 8)};
    m_text.append(size, 2);
    m_text.append(key.data(), size_t(key.size()));
}

void FolderNames::addName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (isAscii(utf8)) {
        std::string key;
        lowerInto(key, utf8, {});
        add(key);
    } else {
        add(keyOf(name));
    }
}

FolderNames FolderNames::list(const QString &folder, const std::function<bool()> &stop)
{
    FolderNames names;
    const QByteArray path = FileNames::nativePath(folder);
    QByteArray realFolder;
    // Names that are not UTF-8: the key of their U+FFFD spelling and of their reading.
    std::vector<std::pair<QByteArray, QByteArray>> lossy;
    std::string key;
    size_t seen = 0;
    const bool complete = readFolder(path, [&](int, const char *raw, unsigned char type) {
        if (stop && ++seen % 4096 == 0 && stop())
            return false;
        if (!regularFileAt(raw, type, folder, realFolder))
            return true;
        const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
        if (isAscii(bytes)) {
            lowerInto(key, bytes, {});
            names.add(key);
            return true;
        }
        const QString n = FileNames::nameFromBytes(bytes.toByteArray());
        if (!FileNames::hasForeignBytes(n)) {
            names.add(keyOf(n));
            return true;
        }
        const QByteArray reading = keyOf(FileNames::readableName(n));
        names.add(reading);
        lossy.emplace_back(keyOf(FileNames::lossyName(n)), reading);
        return true;
    });
    if (!complete) {
        FolderNames none;
        none.m_readable = false;
        return none;
    }
    // A U+FFFD spelling finds its names only when they all read the same.
    std::sort(lossy.begin(), lossy.end());
    for (auto from = lossy.begin(); from != lossy.end();) {
        const auto to = std::find_if(from, lossy.end(), [&](const auto &l) { return l.first != from->first; });
        if (std::all_of(from, to, [&](const auto &l) { return l.second == from->second; }))
            names.add(from->first);
        from = to;
    }
    names.index();
    return names;
}

void FolderNames::index()
{
    size_t keys = 0;
    for (size_t at = 0; at < m_text.size(); ++keys)
        at += 2 + size_t(keyAt(at).size());
    size_t size = 16;
    while (size < keys * 2)
        size *= 2;
    m_slots.assign(keys ? size : 0, 0);
    m_count = 0;
    const size_t mask = size - 1;
    for (size_t at = 0; at < m_text.size();) {
        const QByteArrayView key = keyAt(at);
        const quint64 h = bytesHash(key);
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            quint64 &slot = m_slots[i];
            if (slot == 0) {
                slot = (h & 0xFFFFFFFF00000000ull) | quint64(at + 1);
                ++m_count;
                break;
            }
            if ((slot >> 32) == (h >> 32) && keyAt(size_t(slot & 0xFFFFFFFFu) - 1) == key)
                break;  // names that differ only in case
        }
        at += 2 + size_t(key.size());
    }
}

QByteArrayView FolderNames::keyAt(size_t at) const
{
    const size_t size = static_cast<unsigned char>(m_text[at]) | size_t(static_cast<unsigned char>(m_text[at + 1])) << 8;
    return QByteArrayView(m_text.data() + at + 2, qsizetype(size));
}

bool FolderNames::find(QByteArrayView key) const
{
    if (m_slots.empty())
        return false;
    const quint64 h = bytesHash(key);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        const quint64 slot = m_slots[i];
        if (slot == 0)
            return false;
        if ((slot >> 32) != (h >> 32))
            continue;
        if (keyAt(size_t(slot & 0xFFFFFFFFu) - 1) == key)
            return true;
    }
}

void FolderNames::prefetch(QByteArrayView utf8, QByteArrayView suffix, bool text) const
{
    char buffer[kShortKey];
    const QByteArrayView key = shortKey(buffer, utf8, suffix);
    if (m_slots.empty() || key.isNull())
        return;
    const size_t i = size_t(bytesHash(key)) & (m_slots.size() - 1);
    if (!text) {
        __builtin_prefetch(&m_slots[i]);
    } else if (const quint64 slot = m_slots[i]) {
        __builtin_prefetch(m_text.data() + (slot & 0xFFFFFFFFu) - 1);
    }
}

bool FolderNames::contains(const QString &name) const
{
    return contains(QByteArrayView(name.toUtf8()), QByteArrayView());
}

bool FolderNames::contains(QByteArrayView utf8, QByteArrayView suffix) const
{
    if (m_count == 0)
        return false;
    char buffer[kShortKey];
    if (const QByteArrayView key = shortKey(buffer, utf8, suffix); !key.isNull())
        return find(key);
    if (isAscii(utf8) && isAscii(suffix)) {
        std::string key;
        lowerInto(key, utf8, suffix);
        return find(key);
    }
    return find(keyOf(QString::fromUtf8(utf8) + QString::fromUtf8(suffix)));
}


} // namespace ImageFiles
