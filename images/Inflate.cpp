/*
 * Decodes a zlib stream into a buffer the caller supplies, which must be large enough for the
 * whole result. zlibInto checks the two header bytes, then an Inflater pulls bits from Bits block
 * by block, building canonical Huffman Codes for fixed and dynamic blocks and resolving
 * back-references within the output itself. Running past the input yields zero bits and a sticky
 * overrun flag, so each step checks overrun and reports the input as cut short. After the last
 * block, the four big-endian trailer bytes are compared with adler over the bytes written.
 */
#include "images/Inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Inflate {

namespace {

// Deflate codes are at most 15 bits; codes up to 9 bits are resolved by one lookup in a 512-entry
// table.
constexpr int kMaxBits = 15;
constexpr int kFastBits = 9;
// 288 literal/length and 32 distance symbols, the sizes of the fixed code.
constexpr int kLengthCodes = 288, kDistanceCodes = 32;

// The deflate stream's bits, least significant first. Past the data it reads
// zero bits and notes that it did (overrun).
class Bits
{
public:
    Bits(const uchar *p, qsizetype n) : m_p(p), m_end(p + n) {}

    // Returns the low n bits without consuming them; n may be up to 57 because refill leaves more
    // than 56 bits. peek(0) masks with zero and returns 0.
    uint peek(int n)
    {
        if (m_count < n)
            refill();
        return uint(m_buf & ((std::uint64_t(1) << n) - 1));
    }
    // m_count includes the padding zeros, so falling below m_padding means a padding bit was
    // consumed. Example: 3 real bits left, refill adds 7 zero bytes (count 59, padding 56);
    // consuming 3 leaves 56, still fine; one more gives 55 and sets overrun.
    void consume(int n)
    {
        m_buf >>= n;
        m_count -= n;
        if (m_count < m_padding)
            m_overrun = true;
    }
    uint take(int n)
    {
        const uint v = peek(n);
        consume(n);
        return v;
    }
    // Bits are fetched in whole bytes, so consumed plus held is a multiple of 8 and m_count & 7 is
    // exactly the rest of the current byte.
    void toByte() { consume(m_count & 7); }
    bool overrun() const { return m_overrun; }

private:
    // Appends whole bytes above the held bits until more than 56 are held, so m_count ends between
    // 57 and 64 and fits the 64-bit buffer.
    void refill()
    {
        while (m_count <= 56) {
            std::uint64_t b = 0;
            if (m_p < m_end)
                b = *m_p++;
            else
                m_padding += 8;
            m_buf |= b << m_count;
            m_count += 8;
        }
    }
    const uchar *m_p, *m_end;
    std::uint64_t m_buf = 0;
    int m_count = 0;     // bits in m_buf
    int m_padding = 0;   // of which zeros past the data
    bool m_overrun = false;
};

// A canonical Huffman code: the number of codes of each length and the
// symbols in code order, with a table of the codes up to kFastBits long.
struct Code {
    std::array<short, kMaxBits + 1> count{};
    std::array<short, kLengthCodes> symbol{};
    struct Fast {
        short symbol = 0;
        uchar length = 0;   // 0: longer than kFastBits, or no code
    };
    // Indexed by the next 9 input bits as they arrive, that is, the code bit-reversed.
    std::array<Fast, 1 << kFastBits> fast{};
    int used = 0;   // symbols with a code

    // From each symbol's code length; what is left of the code space: 0 when
    // complete, above 0 when codes are missing, below 0 when over-subscribed.
    int build(const short *lengths, int n)
    {
        count.fill(0);
        fast.fill({});
        for (int s = 0; s < n; ++s)
            ++count[size_t(lengths[s])];
        // Symbols with length 0 are dropped from count so that neither the code-space check nor
        // decode sees them.
        used = n - count[0];
        count[0] = 0;
        if (used == 0)
            return 0;   // no codes: complete, nothing to decode
        // left is the unused code space: it doubles at each length and loses one slot per code.
        // Lengths {1,1} leave 0 (complete); a lone {1} leaves 1 at length 1, doubling to 16384 by
        // length 15.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left <<= 1;
            left -= count[size_t(len)];
            if (left < 0)
                return left;
        }
        // offset[len] is where symbols of that length start in symbol; next[len] is the first
        // canonical code of that length.
        std::array<short, kMaxBits + 2> offset{};
        std::array<uint, kMaxBits + 2> next{};
        uint code = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            offset[size_t(len) + 1] = short(offset[size_t(len)] + count[size_t(len)]);
            code = (code + uint(count[size_t(len) - 1])) << 1;
            next[size_t(len)] = code;
        }
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            // Symbols of one length end up in symbol-number order, the order decode's index
            // arithmetic assumes.
            symbol[size_t(offset[size_t(len)]++)] = short(s);
            const uint c = next[size_t(len)]++;
            if (len <= kFastBits) {
                // Codes are sent most significant bit first while Bits yields least significant
                // first, hence the reversal. Every table slot whose low len bits match is filled,
                // stepping by 1 << len: a 7-bit code fills 4 slots.
                uint reversed = 0;
                for (int i = 0; i < len; ++i)
                    reversed |= ((c >> i) & 1u) << (len - 1 - i);
                for (uint k = reversed; k < (1u << kFastBits); k += 1u << len)
                    fast[k] = {short(s), uchar(len)};
            }
        }
        return left;
    }

    // The next symbol; -1 for a code that has no symbol.
    int decode(Bits &bits) const
    {
        // Near the end these bits include padding zeros; overrun is noticed only when consume eats
        // them.
        const uint peeked = bits.peek(kMaxBits);
        const Fast f = fast[peeked & ((1u << kFastBits) - 1)];
        if (f.length) {
            bits.consume(f.length);
            return f.symbol;
        }
        // Slow path for long codes: code gathers bits most significant first, first is the first
        // code of the current length, and index counts the symbols of shorter lengths. Nothing is
        // consumed when no length matches.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int((peeked >> (len - 1)) & 1u);
            const int n = count[size_t(len)];
            if (code - n < first) {
                bits.consume(len);
                return symbol[size_t(index + code - first)];
            }
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};

// Base values and extra-bit counts of deflate's length symbols 257 to 285 and distance symbols 0
// to 29.
constexpr std::array<short, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uchar, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uchar, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Short: the input ran out; Damaged: invalid data; TooLong: the output buffer is full.
enum class Step { Ok, Short, Damaged, TooLong };

class Inflater
{
public:
    // window is the largest back-reference distance the header allows.
    Inflater(Bits &bits, uchar *out, qsizetype outSize, qsizetype window)
        : m_bits(bits), m_out(out), m_size(outSize), m_window(window)
    {
    }
    qsizetype written() const { return m_pos; }

    // Inflates blocks up to and including the last.
    Step blocks()
    {
        // Each block begins with a last-block bit and two type bits; type 3 falls through as
        // Damaged.
        for (bool last = false; !last;) {
            last = m_bits.take(1) != 0;
            const uint type = m_bits.take(2);
            if (m_bits.overrun())
                return Step::Short;
            Step s = Step::Damaged;
            if (type == 0)
                s = stored();
            else if (type == 1)
                s = fixedBlock();
            else if (type == 2)
                s = dynamicBlock();
            if (s != Step::Ok)
                return s;
        }
        return Step::Ok;
    }

private:
    Step stored()
    {
        // LEN and its complement follow at a byte boundary; take(16) reads them little-endian
        // because Bits is least significant first.
        m_bits.toByte();
        const uint len = m_bits.take(16), inverse = m_bits.take(16);
        if (m_bits.overrun())
            return Step::Short;
        if (len != (~inverse & 0xffffu))
            return Step::Damaged;
        for (uint i = 0; i < len; ++i) {
            const uint b = m_bits.take(8);
            if (m_bits.overrun())
                return Step::Short;
            // Filling the buffer exactly is fine; only a byte beyond it is TooLong.
            if (m_pos == m_size)
                return Step::TooLong;
            m_out[m_pos++] = uchar(b);
        }
        return Step::Ok;
    }

    Step fixedBlock()
    {
        // Built once: literals 0 to 143 take 8 bits, 144 to 255 take 9, 256 to 279 take 7, and the
        // rest 8; all 32 distances take 5 bits, and 30 and 31 are later refused.
        static const std::array<Code, 2> fixed = [] {
            std::array<short, kLengthCodes> lengths{};
            for (int s = 0; s < kLengthCodes; ++s)
                lengths[size_t(s)] = short(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
            std::array<Code, 2> c;
            c[0].build(lengths.data(), kLengthCodes);
            std::array<short, kDistanceCodes> distances;
            distances.fill(5);
            c[1].build(distances.data(), kDistanceCodes);
            return c;
        }();
        return codes(fixed[0], fixed[1]);
    }

    Step dynamicBlock()
    {
        // The order in which the code-length code's lengths are sent.
        static constexpr std::array<uchar, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int nLength = int(m_bits.take(5)) + 257, nDistance = int(m_bits.take(5)) + 1,
                  nCode = int(m_bits.take(4)) + 4;
        if (m_bits.overrun())
            return Step::Short;
        // 286 and 30 are the largest counts the format permits.
        if (nLength > 286 || nDistance > 30)
            return Step::Damaged;
        // One array for both lists, literal/length then distance, because a repeat may run across
        // the boundary between them.
        std::array<short, kLengthCodes + kDistanceCodes> lengths{};
        for (int i = 0; i < nCode; ++i)
            lengths[kOrder[size_t(i)]] = short(m_bits.take(3));
        if (m_bits.overrun())
            return Step::Short;
        Code lengthCode, distanceCode;
        if (lengthCode.build(lengths.data(), 19) != 0)
            return Step::Damaged;   // the code-length code must be complete

        lengths.fill(0);
        for (int i = 0; i < nLength + nDistance;) {
            const int sym = lengthCode.decode(m_bits);
            if (m_bits.overrun())
                return Step::Short;
            if (sym < 0)
                return Step::Damaged;
            if (sym < 16) {
                lengths[size_t(i++)] = short(sym);
                continue;
            }
            short value = 0;
            int repeat = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, 18 writes 11
            // to 138 zeros.
            if (sym == 16) {
                if (i == 0)
                    return Step::Damaged;
                value = lengths[size_t(i) - 1];
                repeat = 3 + int(m_bits.take(2));
            } else if (sym == 17) {
                repeat = 3 + int(m_bits.take(3));
            } else {
                repeat = 11 + int(m_bits.take(7));
            }
            if (m_bits.overrun())
                return Step::Short;
            if (i + repeat > nLength + nDistance)
                return Step::Damaged;
            while (repeat--)
                lengths[size_t(i++)] = value;
        }
        if (lengths[256] == 0)
            return Step::Damaged;   // no end of block
        // An incomplete code is allowed only as a single code of one bit.
        const auto sound = [](const Code &c, int left) { return left == 0 || (left > 0 && c.count[1] == c.used); };
        if (!sound(lengthCode, lengthCode.build(lengths.data(), nLength))
            || !sound(distanceCode, distanceCode.build(lengths.data() + nLength, nDistance)))
            return Step::Damaged;
        return codes(lengthCode, distanceCode);
    }

    Step codes(const Code &lengthCode, const Code &distanceCode)
    {
        for (;;) {
            const int sym = lengthCode.decode(m_bits);
            if (m_bits.overrun())
                return Step::Short;
            if (sym < 0)
                return Step::Damaged;
            if (sym < 256) {
                if (m_pos == m_size)
                    return Step::TooLong;
                m_out[m_pos++] = uchar(sym);
                continue;
            }
            if (sym == 256)
                return Step::Ok;
            // Symbols 286 and 287 have no length and are refused.
            const int l = sym - 257;
            if (l >= 29)
                return Step::Damaged;
            // Entries with no extra bits call take(0), which returns 0 and consumes nothing; any
            // overrun here is caught by the sticky check below.
            const qsizetype len = kLengthBase[size_t(l)] + qsizetype(m_bits.take(kLengthExtra[size_t(l)]));
            const int d = distanceCode.decode(m_bits);
            if (m_bits.overrun())
                return Step::Short;
            if (d < 0 || d >= 30)
                return Step::Damaged;
            const qsizetype dist = kDistanceBase[size_t(d)] + qsizetype(m_bits.take(kDistanceExtra[size_t(d)]));
            if (m_bits.overrun())
                return Step::Short;
            // The whole output stays in the buffer, so no ring buffer is needed: a distance may
            // reach back to its start, but no further and no further than the header's window.
            if (dist > m_pos || dist > m_window)
                return Step::Damaged;
            // The whole match must fit before any byte of it is copied.
            if (len > m_size - m_pos)
                return Step::TooLong;
            copy(dist, len);
        }
    }

    // The match: len bytes from dist back, in blocks.
    void copy(qsizetype dist, qsizetype len)
    {
        // Distance 1 is a run of one byte, written by memset.
        uchar *to = m_out + m_pos;
        m_pos += len;
        if (dist == 1) {
            std::memset(to, to[-1], size_t(len));
            return;
        }
        // Each block reads only bytes written before it.
        for (const uchar *from = to - dist; len > 0;) {
            // from stays on the first copy of the pattern; each chunk of at most dist bytes lands
            // at least dist bytes after it, so memcpy never overlaps. Distance 3, length 8 copies
            // 3, 3, then 2 bytes.
            const qsizetype n = std::min(len, dist);
            std::memcpy(to, from, size_t(n));
            to += n;
            len -= n;
        }
    }

    Bits &m_bits;
    uchar *m_out;
    qsizetype m_size;
    qsizetype m_window;
    qsizetype m_pos = 0;
};

// The stream's checksum (Adler-32) of n bytes: with SSE2 sixteen bytes a
// step, several times as fast as zlib's.
uLong adler(const uchar *p, size_t n)
{
#if defined(__SSE2__)
    constexpr std::uint32_t kMod = 65521;
    // 5552 rounded down to a multiple of 16, which is 5536.
    constexpr size_t kBlock = 5552 / 16 * 16;   // no sum overflows 32 bits within it
    std::uint64_t a = 1, b = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto total = [](__m128i v) {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
        return std::uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    };
    while (n >= 16) {
        const size_t block = std::min(n, kBlock) & ~size_t(15);
        // sums holds byte totals per lane, prefixes adds the totals of earlier steps (each worth
        // 16 in b per later step), and weighted adds each byte times 16 down to 1 by its place in
        // the step.
        __m128i sums = zero, weighted = zero, prefixes = zero;
        for (size_t i = 0; i < block; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            prefixes = _mm_add_epi32(prefixes, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow),
                                                             _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh)));
        }
        // block * a counts the incoming a once for every byte of the block.
        b = (b + block * a + 16 * total(prefixes) + total(weighted)) % kMod;
        a = (a + total(sums)) % kMod;
        p += block;
        n -= block;
    }
    // Fewer than 16 bytes remain; they take the plain definition.
    for (; n > 0; --n) {
        a = (a + *p++) % kMod;
        b = (b + a) % kMod;
    }
    return uLong(b << 16 | a);
#else
    // zlib's own checksum, started from its initial value.
    return adler32_z(adler32(0, nullptr, 0), p, n);
#endif
}

} // namespace

Outcome zlibInto(const uchar *data, qsizetype size, uchar *out, qsizetype outSize)
{
    Outcome o;
    if (size < 2) {
        o.status = Status::CutShort;
        return o;
    }
    // CMF must name deflate (8) with a window field of at most 7, CMF and FLG together must be a
    // multiple of 31, and FDICT (0x20) must be clear; otherwise o is returned as
    // default-constructed.
    const uint cmf = data[0], flg = data[1];
    // Deflate, a window of at most 32 KiB, no preset dictionary.
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
        return o;
    Bits bits(data + 2, size - 2);
    // Window field 7 gives 1 << 15 = 32768 bytes.
    Inflater inflater(bits, out, outSize, qsizetype(1) << ((cmf >> 4) + 8));
    const Step step = inflater.blocks();
    // Set for every outcome, so a caller also learns how far a failed decode got.
    o.written = inflater.written();
    switch (step) {
    case Step::Short:
        o.status = Status::CutShort;
        return o;
    case Step::Damaged:
        o.status = Status::Damaged;
        return o;
    case Step::TooLong:
        o.status = Status::TooLong;
        return o;
    case Step::Ok:
        break;
    }
    // The Adler-32 trailer starts at a byte boundary and is big-endian, hence the shift before
    // each byte.
    bits.toByte();
    uint stored = 0;
    for (int i = 0; i < 4; ++i)
        stored = stored << 8 | bits.take(8);
    if (bits.overrun()) {
        o.status = Status::CutShort;
        return o;
    }
    const uLong sum = adler(out, size_t(o.written));
    o.status = sum == stored ? Status::Ended : Status::Damaged;
    return o;
}

} // namespace Inflate
