#pragma once
// ASCII lower-casing of bytes for the program's keys and searches: letters
// A-Z lowered, a word at a time where there are enough bytes; a text with a
// byte above 0x7f is left to the Unicode folding of the caller.
#include <cstddef>
#include <cstring>
#include <QtGlobal>

// Lowers the ASCII letters among the bytes of w, none of them above 0x7f.
template <class Word>
inline Word lowerWord(Word w)
{
    constexpr Word ones = Word(0x0101010101010101ull);
    constexpr Word high = ones * 0x80;
    const Word atLeastA = (w + ones * (0x80 - 'A')) & high;
    const Word pastZ = (w + ones * (0x80 - 'Z' - 1)) & high;
    return w | ((atLeastA & ~pastZ) >> 2);
}

// Copies n >= sizeof(Word) bytes from in to out with ASCII letters lowered, a
// word at a time, the last word overlapping the one before; false (out partly
// written) when a byte is not ASCII.
template <class Word>
inline bool lowerWords(const char *in, char *out, size_t n)
{
    constexpr Word high = Word(0x8080808080808080ull);
    Word w;
    const auto step = [&](size_t at) {
        std::memcpy(&w, in + at, sizeof w);
        if (w & high)
            return false;
        w = lowerWord(w);
        std::memcpy(out + at, &w, sizeof w);
        return true;
    };
    for (size_t i = 0; i + sizeof w <= n; i += sizeof w) {
        if (!step(i))
            return false;
    }
    return n % sizeof w == 0 || step(n - sizeof w);
}

// Copies n bytes from in to out with ASCII letters lowered; false (out partly
// written) when one of them is not ASCII.
inline bool lowerAscii(const char *in, char *out, size_t n)
{
    if (n >= 8)
        return lowerWords<quint64>(in, out, n);
    if (n >= 4)
        return lowerWords<quint32>(in, out, n);
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (uchar(c) >= 0x80)
            return false;
        out[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    return true;
}
