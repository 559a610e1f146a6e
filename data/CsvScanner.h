#pragma once
// The comma-separated scanner over the reader's window, and the cells it
// finds. Used by the loader only.
//
// Speed: the scanner looks at 64 bytes at a time with SSE2 compares and walks
// the bits of the specials found. Measured with pellomir-bench-load on a
// 1,000,000-row month (277 MiB, best of three): 1497 ms of processor time for
// the whole load against 2563 ms with the byte-by-byte scan in its place.
#include "data/DataFileReader.h"

#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DataFile {

// A cell as found in the file: raw bytes, and where a quoted cell closes.
struct RawCell {
    const char *begin = nullptr;  // first byte (the opening quote when quoted); null: no cell
    const char *end = nullptr;    // the delimiter or line end after it
    const char *close = nullptr;  // the closing quote, null when not quoted
    bool escapes = false;         // doubled quotes inside the quotes

    bool present() const { return begin != nullptr; }
    // The value when it can be had without copying: unquoted, or quoted without
    // doubled quotes and nothing after the closing quote.
    bool simple() const { return !close || (!escapes && close + 1 == end); }
    QByteArrayView simpleView() const
    {
        return close ? QByteArrayView(begin + 1, close - begin - 1) : QByteArrayView(begin, end - begin);
    }
    // Upper bound of the value's size.
    size_t maxSize() const { return size_t(end - begin); }
    // Writes the value to out (room for maxSize() bytes); returns its size.
    size_t copyTo(char *out) const
    {
        if (!close) {
            const size_t n = size_t(end - begin);
            copyBytes(out, begin, n);
            return n;
        }
        return copyQuotedTo(out);
    }
    size_t copyQuotedTo(char *out) const;

    // Copies a short piece with a few word moves instead of a call.
    static void copyBytes(char *out, const char *in, size_t n)
    {
        if (n >= 8 && n <= 16) {
            quint64 a, b;
            std::memcpy(&a, in, 8);
            std::memcpy(&b, in + n - 8, 8);
            std::memcpy(out, &a, 8);
            std::memcpy(out + n - 8, &b, 8);
        } else if (n >= 4 && n < 8) {
            quint32 a, b;
            std::memcpy(&a, in, 4);
            std::memcpy(&b, in + n - 4, 4);
            std::memcpy(out, &a, 4);
            std::memcpy(out + n - 4, &b, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i)
                out[i] = in[i];
        } else {
            std::memcpy(out, in, n);
        }
    }
};

// Comma-separated rows, RFC 4180: double-quote qualifier with doubled quotes
// inside, quoted cells may span lines, lines end in CRLF, LF or CR. Blank lines
// (nothing, or blanks only) are skipped. A quote inside an unquoted cell is an
// ordinary character; anything but a comma or a line end after a closing quote
// makes the row malformed (a stray quote that swallowed lines shows so).
//
// The scanner finds the next comma, quote or line end a block of 64 bytes at a
// time and walks the bits, so ordinary bytes are never looked at one by one.
class CsvScanner
{
public:
    // Incomplete: the window ends inside the row and more text follows; the row
    // is to be read again from position() once the window has moved on.
    // Malformed: text after the closing quote of cell badColumn().
    enum class Status { Row, End, Incomplete, UnterminatedQuote, Malformed };

    // [begin, end) must be followed by kPadding readable bytes (their content
    // does not matter). final: no text follows end.
    CsvScanner(const char *begin, const char *end, bool final)
        : m_begin(begin), m_end(end), m_pos(begin), m_final(final)
    {
        m_mask = begin < end ? blockMask(0) : 0;
    }

    // Where the next row starts.
    const char *position() const { return m_pos; }
    // The 0-based column of the malformed cell.
    int badColumn() const { return m_badColumn; }

    // Reads one row, calling onCell(column, RawCell) for each cell in order.
    template <class OnCell>
    Status nextRow(OnCell &&onCell)
    {
        const char *cellBegin = m_pos;
        const char *close = nullptr;
        bool escapes = false;
        bool inQuotes = false;
        int column = 0;
        for (;;) {
            const char *s = nextSpecial();
            if (s == m_end) {
                if (!m_final)
                    return incomplete();
                if (inQuotes)
                    return Status::UnterminatedQuote;
                if (close && close + 1 != m_end)
                    return malformed(column);
                m_pos = m_end;
                if (column == 0 && !close && blank(cellBegin, m_end))
                    return Status::End;
                onCell(column, RawCell{cellBegin, m_end, close, escapes});
                return Status::Row;
            }
            const char c = *s;
            if (inQuotes) {
                if (c == '"') {
                    if (s + 1 < m_end && s[1] == '"') {
                        escapes = true;
                        nextSpecial();
                    } else {
                        inQuotes = false;
                        close = s;
                    }
                }
                continue;
            }
            if (close && close + 1 != s && (c == ',' || c == '\r' || c == '\n'))
                return malformed(column);
            if (c == ',') {
                onCell(column++, RawCell{cellBegin, s, close, escapes});
                cellBegin = s + 1;
                close = nullptr;
                escapes = false;
                continue;
            }
            if (c == '"') {
                inQuotes = s == cellBegin;
                continue;
            }
            const char *next = s + 1;
            if (c == '\r') {
                if (next == m_end && !m_final)
                    return incomplete();
                if (next < m_end && *next == '\n') {
                    nextSpecial();
                    ++next;
                }
            }
            if (column == 0 && !close && blank(cellBegin, s)) {
                cellBegin = next;  // blank line
                m_pos = next;
                continue;
            }
            onCell(column, RawCell{cellBegin, s, close, escapes});
            m_pos = next;
            return Status::Row;
        }
    }

private:
    Status malformed(int column)
    {
        m_badColumn = column;
        return Status::Malformed;
    }

    Status incomplete()
    {
        m_mask = 0;
        m_block = size_t(m_end - m_begin);
        return Status::Incomplete;
    }

    static bool blank(const char *b, const char *e)
    {
        for (; b < e; ++b)
            if (*b != ' ' && *b != '\t')
                return false;
        return true;
    }

    // Specials of the block at offset from m_begin, none past m_end.
    quint64 blockMask(size_t offset) const
    {
        const quint64 mask = specials(m_begin + offset);
        const size_t left = size_t(m_end - m_begin) - offset;
        return left >= 64 ? mask : mask & ((quint64(1) << left) - 1);
    }

    static quint64 specials(const char *p)
    {
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        quint64 mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
            mask |= quint64(quint32(_mm_movemask_epi8(hit)) & 0xffffu) << (16 * i);
        }
        return mask;
#else
        quint64 mask = 0;
        for (int i = 0; i < 64; ++i) {
            const char c = p[i];
            if (c == ',' || c == '"' || c == '\r' || c == '\n')
                mask |= quint64(1) << i;
        }
        return mask;
#endif
    }

    // The next comma, quote or line end, or m_end.
    const char *nextSpecial()
    {
        while (m_mask == 0) {
            if (size_t(m_end - m_begin) - m_block <= 64)
                return m_end;
            m_block += 64;
            m_mask = blockMask(m_block);
        }
        const char *s = m_begin + m_block + __builtin_ctzll(m_mask);
        m_mask &= m_mask - 1;
        return s;
    }

    const char *m_begin;
    const char *m_end;
    const char *m_pos;
    bool m_final;
    size_t m_block = 0;  // offset of the current block from m_begin
    quint64 m_mask = 0;  // specials of the current block not yet returned
    int m_badColumn = -1;
};

} // namespace DataFile
