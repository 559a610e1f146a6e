#pragma once
// A quick hash of a short text by its bytes, for the program's own hash
// tables of names and ids (not for anything stored or sent).
#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

inline quint64 bytesHash(QByteArrayView bytes)
{
    constexpr quint64 kMul = 0xff51afd7ed558ccdull;
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(bytes.size());
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, size_t(n));
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 32);
}
