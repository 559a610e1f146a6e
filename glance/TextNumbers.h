#pragma once
#include "ground/BytesHash.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace Glance {

// Texts (meter ids, units) as numbers, in the order they are first met. The
// rows come in any order, so most need a look-up: the table keeps a hash of
// each text and where it stands among the texts kept one after the other
// (comparing with a view into the table would read, on every compare, the row
// the text was first met in).
class TextNumbers
{
public:
    TextNumbers() { grow(); }
    qint32 idOf(QByteArrayView meter)
    {
        // The rows of one meter often follow each other.
        if (m_lastId >= 0 && meter == m_last)
            return m_lastId;
        const quint64 h = hashOf(meter);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(h >> m_shift);; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.id < 0) {
                slot = {quint32(h), qint32(m_names.size()), quint32(m_text.size()), quint32(meter.size())};
                m_names.push_back({slot.begin, slot.size});
                m_text.append(meter.data(), size_t(meter.size()));
                m_lastId = slot.id;
                if (m_names.size() * 2 > m_slots.size())
                    grow();
                break;
            }
            if (slot.hash == quint32(h) && textOf(slot.begin, slot.size) == meter) {
                m_lastId = slot.id;
                break;
            }
        }
        m_last = meter;
        return m_lastId;
    }
    // The ids, by number (valid while this lives).
    std::vector<QByteArrayView> names() const
    {
        std::vector<QByteArrayView> out;
        for (const auto &[begin, size] : m_names)
            out.push_back(textOf(begin, size));
        return out;
    }

private:
    static quint64 hashOf(QByteArrayView text) { return bytesHash(text); }
    struct Slot {
        quint32 hash = 0;
        qint32 id = -1;
        quint32 begin = 0;  // the id in m_text
        quint32 size = 0;
    };
    QByteArrayView textOf(quint32 begin, quint32 size) const { return QByteArrayView(m_text.data() + begin, size); }
    void grow()
    {
        const size_t size = std::max<size_t>(1024, m_slots.size() * 2);
        m_shift = 64 - std::countr_zero(size);
        m_slots.assign(size, Slot{});
        for (size_t id = 0; id < m_names.size(); ++id) {
            const auto [begin, length] = m_names[id];
            const quint64 h = hashOf(textOf(begin, length));
            size_t i = size_t(h >> m_shift);
            while (m_slots[i].id >= 0)
                i = (i + 1) & (size - 1);
            m_slots[i] = {quint32(h), qint32(id), begin, length};
        }
    }

    std::vector<Slot> m_slots;  // open addressing, a power of two long
    int m_shift = 64;
    std::string m_text;  // the ids one after the other
    std::vector<std::pair<quint32, quint32>> m_names;  // per number: where its id is in m_text, and its size
    QByteArrayView m_last;
    int m_lastId = -1;
};

} // namespace Glance
