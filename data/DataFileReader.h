#pragma once
// Reading the month's data file: opening it (regular files only, its size
// checked against the memory there is before anything is read), and streaming
// it through a window that is reused, so the file is never held whole. A UTF-8
// byte-order mark is skipped; UTF-16 with a mark is converted to UTF-8; other
// bytes are passed on as they are, and each field is decoded on its own
// (UTF-8 where it is valid UTF-8, Windows-1252 otherwise). A file that changes
// while it is read is a failure. The scanner that splits the window into rows
// and cells is in data/CsvScanner.h.
#include "data/LargeArray.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <atomic>
#include <system_error>
#include <thread>

namespace DataFile {

// Why a load failed. Every failure ends in the same message to the user; the
// cause is kept for tests and for whoever debugs a delivery.
enum class Failure {
    None,
    BadSortPlan,        // no sort key or group column could be named
    FileNameTooShort,   // the data file's name has fewer than four characters
    CannotOpen,         // missing, not permitted, ...
    NotAFile,           // a folder, a pipe, a device
    TooLarge,           // would not fit in the memory there is
    ReadError,
    BadEncoding,        // UTF-16 that does not decode
    NotText,            // NUL bytes: binary data or an encoding we cannot read
    UnterminatedQuote,
    Malformed,          // text between a closing quote and the end of its cell
    HeaderTooLarge,     // more columns or bytes in the header than any delivery has
    Changed,            // the file changed (size, time, identity) while it was read
    MissingColumn,      // "CLIENT ID", "Date On", "Time On" or a key column
    NoRows,             // no row with a client id
    BadNumber,          // a number or whole-number cell that does not convert
    OutOfMemory,
    Cancelled,          // the caller asked the load to stop
};
const char *failureName(Failure f);

// Memory a load may use, from what the system has available and the process
// limits.
size_t memoryBudget();

// For tests: the function that reads the file in place of ::read; null
// restores ::read.
using ReadFunction = long (*)(int fd, void *buffer, size_t count);
void setReadFunction(ReadFunction read);
// For tests: at most this many reads ahead start in each load, as when memory
// or threads run out after them; below 0 (the default) no limit.
void setReadAheadLimit(int starts);

// True when [p, p + n) is valid UTF-8.
bool isUtf8(const char *p, size_t n);
// The length of the longest start of [p, p + n) that is valid UTF-8 without
// NUL and ends where a character ends.
size_t utf8Prefix(const char *p, size_t n);
// The size in UTF-8 of Windows-1252 text, and the conversion (out has room for
// windows1252Size(p, n) bytes); returns the end of what was written.
size_t windows1252Size(const char *p, size_t n);
char *windows1252ToUtf8(const char *p, size_t n, char *out);

// Readable bytes after the window's text, so the scanner may read whole
// blocks past its end.
inline constexpr size_t kPadding = 64;

// The file's text, a window at a time.
class TextSource
{
public:
    TextSource() = default;
    ~TextSource();
    TextSource(const TextSource &) = delete;
    TextSource &operator=(const TextSource &) = delete;

    Failure open(const QString &path);
    size_t fileSize() const { return m_fileSize; }
    // The file as opened: device, inode and time of last change (ns).
    qint64 device() const { return m_device; }
    qint64 inode() const { return m_inode; }
    qint64 modifiedNs() const { return m_modified; }

    // The text not yet consumed: [data(), data() + size()), kPadding bytes after.
    const char *data() const { return m_window + m_start; }
    size_t size() const { return m_size; }
    // No text follows the window.
    bool atEnd() const { return m_eof; }
    // Drops the first consumed bytes and reads on. With nothing consumed the
    // window grows, so a row longer than the window still fits.
    Failure advance(size_t consumed);
    // Reads up to bytes at a time from the next advance on (never less than now).
    void setWindowSize(size_t bytes);
    // From now on the next window's text is read while the caller works on
    // this one, into a second buffer; an advance then only puts the unconsumed
    // rest in front of it. A rest too long for that (a row of more than
    // kAheadRoom bytes) ends the reading ahead. The first window's next text
    // is read on a thread of its own; after that, by the first of the
    // caller's threads to call readAhead() (one that has nothing else to do),
    // or else by the advance.
    void setReadAhead();
    // Reads the next window's text now, on the calling thread, unless it is
    // read or being read already, or there is nothing to read ahead. May be
    // called from any thread while the caller works on the window.
    void readAhead();
    // Closes the file and frees the window (once the text is read).
    void close();
    // Bytes the window and its helpers occupy.
    size_t footprint() const { return m_capacity + m_spareCapacity; }

private:
    // Room before a buffer read ahead for the rest of the window before it.
    static constexpr size_t kAheadRoom = size_t(64) << 10;

    Failure readMore();
    Failure growWindow(size_t grown);
    Failure readSome(char *to, size_t room, size_t &got, bool &eof);
    void startAhead();
    void stopReadingAhead();
    void finishAhead(bool read);
    Failure advanceAhead(size_t consumed);
    Failure checkUnchanged();
    Failure check();
    Failure loadUtf16(bool bigEndian);
    void drop(size_t count);

    int m_fd = -1;
    QByteArray m_path;
    size_t m_fileSize = 0;
    size_t m_read = 0;         // bytes read from the file
    qint64 m_device = 0, m_inode = 0, m_modified = 0;  // the file as opened
    size_t m_budget = 0;
    bool m_eof = false;
    char *m_window = nullptr;  // m_capacity bytes
    size_t m_capacity = 0;
    size_t m_start = 0;        // the text starts this far into the window (reading ahead only)
    int m_aheadStarts = 0;     // reads ahead started
    size_t m_size = 0;
    size_t m_checked = 0;      // checked for NUL up to here
    // Reading ahead: a read of m_chunk bytes into m_spare, after kAheadRoom,
    // waits (Pending) for a thread to claim it (Reading); what it found is
    // left in the m_ahead* fields (Done). From Pending to Done the reading
    // alone touches those, m_spare and m_read.
    enum AheadState : int { NoRead, Pending, Reading, Done };
    std::atomic<int> m_aheadState{NoRead};
    bool m_readAhead = false;
    size_t m_chunk = 0;
    char *m_spare = nullptr;   // m_spareCapacity bytes
    size_t m_spareCapacity = 0;
    std::thread m_ahead;
    size_t m_aheadGot = 0;
    bool m_aheadEof = false;
    bool m_aheadNul = false;
    Failure m_aheadFailure = Failure::None;
};

} // namespace DataFile
