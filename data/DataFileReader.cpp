#include "data/DataFileReader.h"

#include "data/CsvScanner.h"
#include "ground/BoundedFile.h"

#include <atomic>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFile {

const char *failureName(Failure f)
{
    switch (f) {
    case Failure::None: return "none";
    case Failure::BadSortPlan: return "no usable sort keys";
    case Failure::FileNameTooShort: return "data file name too short";
    case Failure::CannotOpen: return "cannot open the data file";
    case Failure::NotAFile: return "not a regular file";
    case Failure::TooLarge: return "too large for the memory available";
    case Failure::ReadError: return "read error";
    case Failure::BadEncoding: return "text encoding cannot be read";
    case Failure::NotText: return "not a text file";
    case Failure::UnterminatedQuote: return "unterminated quote";
    case Failure::Malformed: return "text after a closing quote";
    case Failure::HeaderTooLarge: return "header too large";
    case Failure::Changed: return "the file changed while it was read";
    case Failure::MissingColumn: return "required column missing";
    case Failure::NoRows: return "no row with a client id";
    case Failure::BadNumber: return "number does not convert";
    case Failure::OutOfMemory: return "out of memory";
    case Failure::Cancelled: return "cancelled";
    }
    return "?";
}

size_t RawCell::copyQuotedTo(char *out) const
{
    char *o = out;
    const char *p = begin + 1;
    while (p < close) {
        const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(close - p)));
        if (!q) {
            std::memcpy(o, p, size_t(close - p));
            o += close - p;
            break;
        }
        // q starts a doubled quote: keep one.
        std::memcpy(o, p, size_t(q - p + 1));
        o += q - p + 1;
        p = q + 2;
    }
    const size_t tail = size_t(end - close - 1);
    std::memcpy(o, close + 1, tail);
    o += tail;
    return size_t(o - out);
}

size_t memoryBudget()
{
    size_t available = 0;
    if (FILE *f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                available = size_t(kb) * 1024;
                break;
            }
        }
        std::fclose(f);
    }
    if (available == 0) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGESIZE);
        if (pages > 0 && page > 0)
            available = size_t(pages) * size_t(page) / 2;
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            available = std::min(available, size_t(limit.rlim_cur));
    }
    return available;
}

namespace {

constexpr size_t kWindow = size_t(1) << 20;  // text read at a time

long systemRead(int fd, void *buffer, size_t count) { return long(::read(fd, buffer, count)); }
ReadFunction g_read = systemRead;
std::atomic<int> g_readAheadLimit{-1};

// Checks the UTF-8 sequences that start in [from, n). Returns the position
// where checking stopped: n, or the start of a sequence cut off by the end of
// the text when more is to come. invalid/nul report what was found.
size_t checkUtf8Range(const unsigned char *p, size_t from, size_t n, bool final, bool &invalid, bool &nul)
{
    size_t i = from;
    while (i < n) {
#if defined(__SSE2__)
        // ASCII without NUL, 16 bytes at a time.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const int high = _mm_movemask_epi8(v);
            const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
            if (high | zero)
                break;
            i += 16;
        }
        if (i >= n)
            break;
#endif
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == 0) {
                nul = true;
                return i;
            }
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            invalid = true;
            return i;
        }
        // Check what there is of the sequence; a cut-off one waits for more.
        const size_t have = std::min(len, n - i);
        if (have > 1 && (p[i + 1] < lo || p[i + 1] > hi)) {
            invalid = true;
            return i;
        }
        for (size_t k = 2; k < have; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) {
                invalid = true;
                return i;
            }
        }
        if (have < len) {
            if (final)
                invalid = true;
            return i;
        }
        i += len;
    }
    return i;
}

// Windows-1252 code points of 0x80..0x9F; the five unassigned bytes keep their
// own value, as Windows itself maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t cp1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

size_t utf8Size(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char *putUtf8(char *o, char32_t cp)
{
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

// Decodes UTF-16 in [p, p + n) with the given byte order. visit(cp) for each
// code point; false on an odd size or an unpaired surrogate.
template <class Visit>
bool decodeUtf16(const unsigned char *p, size_t n, bool bigEndian, Visit &&visit)
{
    if (n % 2)
        return false;
    const auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? char32_t(p[i] << 8 | p[i + 1]) : char32_t(p[i + 1] << 8 | p[i]);
    };
    for (size_t i = 0; i < n; i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= n)
                return false;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        visit(u);
    }
    return true;
}

} // namespace

void setReadFunction(ReadFunction read) { g_read = read ? read : systemRead; }
void setReadAheadLimit(int starts) { g_readAheadLimit = starts; }

bool isUtf8(const char *p, size_t n)
{
    bool invalid = false, nul = false;
    const size_t stop = checkUtf8Range(reinterpret_cast<const unsigned char *>(p), 0, n, true, invalid, nul);
    return !invalid && (stop == n || nul);
}

size_t utf8Prefix(const char *p, size_t n)
{
    bool invalid = false, nul = false;
    return checkUtf8Range(reinterpret_cast<const unsigned char *>(p), 0, n, true, invalid, nul);
}

size_t windows1252Size(const char *p, size_t n)
{
    size_t size = 0;
    for (size_t i = 0; i < n; ++i)
        size += utf8Size(cp1252(static_cast<unsigned char>(p[i])));
    return size;
}

char *windows1252ToUtf8(const char *p, size_t n, char *out)
{
    for (size_t i = 0; i < n; ++i)
        out = putUtf8(out, cp1252(static_cast<unsigned char>(p[i])));
    return out;
}

TextSource::~TextSource() { close(); }

void TextSource::close()
{
    finishAhead(false);
    LargeMemory::release(m_spare, m_spareCapacity);
    m_spare = nullptr;
    m_spareCapacity = 0;
    m_readAhead = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    LargeMemory::release(m_window, m_capacity);
    m_window = nullptr;
    m_capacity = m_size = m_start = 0;
}

Failure TextSource::open(const QString &path)
{
    m_path = QFile::encodeName(path);
    m_budget = memoryBudget();
    // The table needs about as much again as the text; refuse before reading
    // what cannot fit.
    BoundedFile file = BoundedFile::open(path, qint64(std::min<size_t>(m_budget / 2, size_t(1) << 62)));
    switch (file.error()) {
    case BoundedFile::Error::None: break;
    case BoundedFile::Error::NotAFile: return Failure::NotAFile;
    case BoundedFile::Error::TooLarge: return Failure::TooLarge;
    case BoundedFile::Error::Missing:
    case BoundedFile::Error::CannotOpen: return Failure::CannotOpen;
    }
    m_fileSize = size_t(file.size());
    m_device = file.device();
    m_inode = file.inode();
    m_modified = file.modifiedNs();
    m_fd = file.release();

    m_capacity = std::min(kWindow, std::max<size_t>(m_fileSize + 1, 64 * 1024)) + kPadding;
    m_window = static_cast<char *>(LargeMemory::allocate(m_capacity));
    if (!m_window)
        return Failure::OutOfMemory;
    // The first bytes as they are, to look for a byte-order mark.
    if (const Failure f = readSome(m_window, std::min<size_t>(4, m_capacity - kPadding), m_size, m_eof); f != Failure::None)
        return f;
    const auto *u = reinterpret_cast<const unsigned char *>(m_window);
    if (m_size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)))
        return loadUtf16(u[0] == 0xFE);
    drop(m_size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF ? 3 : 0);
    return readMore();
}

void TextSource::drop(size_t count)
{
    std::memmove(m_window, m_window + count, m_size - count);
    m_size -= count;
    m_checked = m_checked > count ? m_checked - count : 0;
}

Failure TextSource::readSome(char *to, size_t room, size_t &got, bool &eof)
{
    got = 0;
    while (got < room) {
        const long n = g_read(m_fd, to + got, room - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure::ReadError;
        }
        if (n == 0) {
            eof = true;
            return checkUnchanged();
        }
        got += size_t(n);
        m_read += size_t(n);
        if (m_read > m_fileSize)
            return Failure::Changed;  // it grew
    }
    return Failure::None;
}

// At the end of the file: all of it was read, and it is still the file that
// was opened, as it was.
Failure TextSource::checkUnchanged()
{
    if (m_read != m_fileSize)
        return Failure::Changed;
    struct stat now{}, named{};
    if (::fstat(m_fd, &now) != 0 || ::stat(m_path.constData(), &named) != 0)
        return Failure::Changed;
    const qint64 modified = qint64(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec;
    if (size_t(now.st_size) != m_fileSize || modified != m_modified || qint64(named.st_dev) != m_device
        || qint64(named.st_ino) != m_inode)
        return Failure::Changed;
    return Failure::None;
}

Failure TextSource::readMore()
{
    if (!m_eof) {
        size_t got = 0;
        const Failure f = readSome(m_window + m_size, m_capacity - kPadding - m_size, got, m_eof);
        m_size += got;
        if (f != Failure::None)
            return f;
    }
    std::memset(m_window + m_size, 0, kPadding);
    return check();
}

Failure TextSource::check()
{
    const bool nul = std::memchr(m_window + m_checked, 0, m_size - m_checked) != nullptr;
    m_checked = m_size;
    return nul ? Failure::NotText : Failure::None;
}

Failure TextSource::advance(size_t consumed)
{
    if (m_readAhead)
        return advanceAhead(consumed);
    drop(consumed);
    if (m_eof)
        return Failure::None;
    // A row that fills half the window or more: double it, so that long rows
    // are read again only a few times.
    const size_t text = m_capacity - kPadding;
    if (m_size * 2 >= text) {
        if (const Failure f = growWindow(2 * text + kPadding); f != Failure::None)
            return f;
    }
    return readMore();
}

// Makes the window hold grown bytes, its text kept; refused past half the
// memory budget.
Failure TextSource::growWindow(size_t grown)
{
    if (grown > m_budget / 2)
        return Failure::TooLarge;
    void *p = LargeMemory::resize(m_window, m_capacity, grown);
    if (!p)
        return Failure::OutOfMemory;
    m_window = static_cast<char *>(p);
    m_capacity = grown;
    return Failure::None;
}

void TextSource::setWindowSize(size_t bytes)
{
    const size_t wanted = bytes + kPadding;
    if (wanted <= m_capacity || m_eof)
        return;
    if (void *p = LargeMemory::resize(m_window, m_capacity, wanted)) {
        m_window = static_cast<char *>(p);
        m_capacity = wanted;
    }
}

void TextSource::setReadAhead()
{
    if (m_readAhead || m_eof || m_fd < 0)
        return;
    m_readAhead = true;
    m_chunk = m_capacity - kPadding;
    startAhead();
    if (m_aheadState.load(std::memory_order_relaxed) != Pending)
        return;
    try {
        m_ahead = std::thread([this] { readAhead(); });
    } catch (const std::system_error &) {
        // No thread to be had: the advance reads it.
    }
}

void TextSource::startAhead()
{
    if (const int limit = g_readAheadLimit.load(); limit >= 0 && m_aheadStarts >= limit) {
        stopReadingAhead();
        return;
    }
    ++m_aheadStarts;
    const size_t wanted = kAheadRoom + m_chunk + kPadding;
    if (m_spareCapacity < wanted) {
        void *p = LargeMemory::resize(m_spare, m_spareCapacity, wanted);
        if (!p) {
            stopReadingAhead();
            return;
        }
        m_spare = static_cast<char *>(p);
        m_spareCapacity = wanted;
    }
    m_aheadGot = 0;
    m_aheadEof = false;
    m_aheadNul = false;
    m_aheadFailure = Failure::None;
    // The read itself waits for a thread with nothing else to do; the disk
    // is asked for the text now, so that a file not in memory yet is still
    // read while this window is worked on.
    ::posix_fadvise(m_fd, off_t(m_read), off_t(m_chunk), POSIX_FADV_WILLNEED);
    m_aheadState.store(Pending, std::memory_order_release);
}

void TextSource::readAhead()
{
    int pending = Pending;
    if (!m_aheadState.compare_exchange_strong(pending, Reading, std::memory_order_acq_rel))
        return;
    char *to = m_spare + kAheadRoom;
    m_aheadFailure = readSome(to, m_chunk, m_aheadGot, m_aheadEof);
    m_aheadNul = std::memchr(to, 0, m_aheadGot) != nullptr;
    m_aheadState.store(Done, std::memory_order_release);
    m_aheadState.notify_all();
}

// No memory or thread to read ahead: the file is read as before, in the
// window, which expects its text at its start.
void TextSource::stopReadingAhead()
{
    m_readAhead = false;
    std::memmove(m_window, data(), m_size);
    m_start = 0;
    std::memset(m_window + m_size, 0, kPadding);
    LargeMemory::release(m_spare, m_spareCapacity);
    m_spare = nullptr;
    m_spareCapacity = 0;
}

// The read ahead is over: read here when no thread claimed it (with read;
// else it is dropped), waited for when one is reading it.
void TextSource::finishAhead(bool read)
{
    if (read) {
        readAhead();
    } else {
        int pending = Pending;
        m_aheadState.compare_exchange_strong(pending, NoRead, std::memory_order_acq_rel);
    }
    for (int state; (state = m_aheadState.load(std::memory_order_acquire)) == Reading;)
        m_aheadState.wait(Reading, std::memory_order_acquire);
    if (m_ahead.joinable())
        m_ahead.join();
}

// The rest of the window goes in front of the text read ahead, which becomes
// the window; the old window is the next read's buffer. A rest longer than the
// room there ends the reading ahead: rest and text are put together in the
// window, which then grows as without reading ahead.
Failure TextSource::advanceAhead(size_t consumed)
{
    m_start += consumed;
    m_size -= consumed;
    m_checked = m_checked > consumed ? m_checked - consumed : 0;
    if (m_eof)
        return Failure::None;
    finishAhead(true);
    m_aheadState.store(NoRead, std::memory_order_relaxed);
    if (m_aheadFailure != Failure::None)
        return m_aheadFailure;
    if (m_aheadNul)
        return Failure::NotText;
    const size_t got = m_aheadGot;
    if (m_size <= kAheadRoom) {
        const size_t start = kAheadRoom - m_size;
        std::memcpy(m_spare + start, data(), m_size);
        std::swap(m_window, m_spare);
        std::swap(m_capacity, m_spareCapacity);
        m_start = start;
    } else {
        m_readAhead = false;
        std::memmove(m_window, data(), m_size);
        m_start = 0;
        const size_t wanted = m_size + got + kPadding;
        if (wanted > m_capacity) {
            if (const Failure f = growWindow(std::max(wanted, 2 * (m_capacity - kPadding) + kPadding));
                f != Failure::None)
                return f;
        }
        std::memcpy(m_window + m_size, m_spare + kAheadRoom, got);
        LargeMemory::release(m_spare, m_spareCapacity);
        m_spare = nullptr;
        m_spareCapacity = 0;
    }
    m_size += got;
    m_checked = m_size;
    m_eof = m_aheadEof;
    std::memset(m_window + m_start + m_size, 0, kPadding);
    if (m_readAhead && !m_eof) {
        startAhead();
    } else {
        LargeMemory::release(m_spare, m_spareCapacity);  // nothing more to read
        m_spare = nullptr;
        m_spareCapacity = 0;
    }
    return Failure::None;
}

Failure TextSource::loadUtf16(bool bigEndian)
{
    // Rare: read it whole and convert it in one go.
    size_t capacity = std::max(m_fileSize, m_size) + 1;
    auto *raw = static_cast<char *>(LargeMemory::allocate(capacity));
    if (!raw)
        return Failure::OutOfMemory;
    struct Release {
        char *&p;
        size_t &n;
        ~Release() { LargeMemory::release(p, n); }
    } release{raw, capacity};
    std::memcpy(raw, m_window, m_size);
    size_t size = m_size;
    while (!m_eof) {
        if (size == capacity) {
            if (capacity * 2 > m_budget / 2)
                return Failure::TooLarge;
            void *p = LargeMemory::resize(raw, capacity, capacity * 2);
            if (!p)
                return Failure::OutOfMemory;
            raw = static_cast<char *>(p);
            capacity *= 2;
        }
        size_t got = 0;
        if (const Failure f = readSome(raw + size, capacity - size, got, m_eof); f != Failure::None)
            return f;
        size += got;
    }
    const auto *u = reinterpret_cast<const unsigned char *>(raw) + 2;
    size_t text = 0;
    if (!decodeUtf16(u, size - 2, bigEndian, [&](char32_t cp) { text += utf8Size(cp); }))
        return Failure::BadEncoding;
    if (text > m_budget / 2)
        return Failure::TooLarge;
    auto *window = static_cast<char *>(LargeMemory::allocate(text + kPadding));
    if (!window)
        return Failure::OutOfMemory;
    LargeMemory::release(m_window, m_capacity);
    m_window = window;
    m_capacity = text + kPadding;
    char *o = m_window;
    decodeUtf16(u, size - 2, bigEndian, [&](char32_t cp) { o = putUtf8(o, cp); });
    m_size = text;
    m_checked = 0;
    std::memset(m_window + m_size, 0, kPadding);
    return check();
}

} // namespace DataFile
