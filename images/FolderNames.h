#pragma once
// An Images folder listed once as a set of names, for asking about every
// chart of a month at a time.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace ImageFiles {

// The Images folder as a set of names, read as FolderIndex and findChartFiles read them:
// regular files only (a link counts when it leads to one inside the folder),
// hidden ones too, compared without regard to letter case or Unicode
// normalisation; a name that is not UTF-8 is found by its Windows-1252 reading
// (and by its spelling with U+FFFD when that stands for no other name).
// The names are kept as folded bytes in one block, found through a hash table:
// listing and looking up make no string per name for plain ASCII names. A
// look-up runs once per chart, for the front image and each trace.
class FolderNames
{
public:
    FolderNames() = default;
    explicit FolderNames(const QStringList &names);
    // The folder's names; readable() false when it cannot be read (or not to
    // the end), and then it holds none. stop, asked now and then, ends the
    // listing early (as unreadable).
    static FolderNames list(const QString &folder, const std::function<bool()> &stop = {});
    bool readable() const { return m_readable; }
    bool contains(const QString &name) const;
    // utf8 + suffix, the name written in UTF-8.
    bool contains(QByteArrayView utf8, QByteArrayView suffix = {}) const;
    bool isEmpty() const { return m_count == 0; }
    int size() const { return m_count; }
    // Hints that contains(utf8, suffix) will be asked soon (plain ASCII
    // names): fetches where its key would be in the table, or with text (some
    // time later, once that is in the cache) the key found there.
    void prefetch(QByteArrayView utf8, QByteArrayView suffix = {}, bool text = false) const;

private:
    void add(QByteArrayView key);
    void addName(const QString &name);
    void index();
    bool find(QByteArrayView key) const;
    QByteArrayView keyAt(size_t at) const;  // the key whose size is at m_text[at]

    std::string m_text;            // each key: two bytes of size, then its bytes
    std::vector<quint64> m_slots;  // hash (high 32 bits) and 1 + where its key begins
    int m_count = 0;
    bool m_readable = true;
};


} // namespace ImageFiles
