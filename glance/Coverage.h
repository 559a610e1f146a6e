#pragma once
// Which stretches of a month each meter's charts cover, and which charts came
// back incomplete. Pure decisions on plain values; the month overview shows them.
//
// A chart covers [DATE ON + TIME ON, DATE OFF + TIME OFF). When the off time is
// missing, unreadable or not after the start, the chart covers its ROTATE TIME
// ("24 HR", "7 DAY", "8 DAY", any "<n> HR"/"<n> DAY") from the start instead. A
// chart whose start cannot be read covers nothing and counts as incomplete.
//
// A gap is a stretch that no chart of the meter covers, counted only between the
// start of the meter's first chart (or the month's first day, when that chart
// ran into the month) and the end of its last chart, cut at the month's end
// (a chart of the next month still closes a gap before it).
// Overlapping charts cover their union; a chart running past the month's end
// covers up to the month's end. A stretch no longer than the change-over time
// (kChangeoverMinutes) between two charts is not a gap.
#include "images/FolderNames.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Coverage {

// Time in whole minutes on a plain clock (no time zone, no daylight saving).
using Minute = qint64;
inline constexpr Minute kMinutesPerDay = 1440;
inline constexpr Minute kChangeoverMinutes = 60;

Minute minuteOf(QDate date);
// "MM/dd/yyyy", "M/d/yyyy", "yyyy-MM-dd", "yyyy/MM/dd", "dd.MM.yyyy"; else none.
std::optional<QDate> parseDate(QByteArrayView text);
// "H:mm", "HH:mm", "HH:mm:ss", "HHmm"; else none.
std::optional<int> parseClock(QByteArrayView text);
// A decimal number written in a text cell ("12.5", " 0 ", "1e3"); none
// otherwise, and none for "inf" or "nan".
std::optional<double> readNumber(QByteArrayView text);
// ROTATE TIME in minutes ("24 HR" 1440, "7 DAY" 10080); 0 when unreadable.
Minute rotateMinutes(QByteArrayView text);

struct Span {
    Minute from = 0;
    Minute to = 0;  // exclusive
    bool operator==(const Span &) const = default;
};
// The stretch a chart covers, or none when its start cannot be read.
std::optional<Span> chartSpan(QByteArrayView dateOn, QByteArrayView timeOn, QByteArrayView dateOff,
                              QByteArrayView timeOff, QByteArrayView rotate);

// Reads the spans of many charts, each as chartSpan() does, remembering what
// the few distinct date, time and rotation texts of a month read as: one read
// of such a text costs more than looking it up. One reader per thread.
class SpanReader
{
public:
    std::optional<Span> span(QByteArrayView dateOn, QByteArrayView timeOn, QByteArrayView dateOff,
                             QByteArrayView timeOff, QByteArrayView rotate);

private:
    // A text of up to 16 bytes, as a key: its size and bytes.
    struct Key {
        quint64 a = 0, b = 0;
        qint32 size = -1;
        bool operator==(const Key &) const = default;
    };
    template<class T>
    struct Entry {
        Key key;
        T value{};
    };
    template<class T>
    using Memo = std::array<Entry<T>, 256>;
    static bool keyOf(QByteArrayView text, Key &key);
    template<class T, class Read>
    static T remembered(Memo<T> &memo, QByteArrayView text, Read &&read);

    Memo<std::optional<qint64>> m_days;
    Memo<std::optional<int>> m_clocks;
    Memo<Minute> m_rotations;
};

// The month: first day and number of days.
struct MonthRange {
    QDate first;
    int days = 0;
    Minute begin() const { return minuteOf(first); }
    Minute end() const { return begin() + Minute(days) * kMinutesPerDay; }
};
// The month a folder name names: "2023-12", "202312", "12-2023", "2023_12",
// "Dec 2023", "December 2023"; an invalid range when it names none.
MonthRange monthFromName(const QString &name);

// The gaps of one meter in the month, in time order. spans: its charts (any order).
std::vector<Span> meterGaps(std::vector<Span> spans, const MonthRange &month,
                            Minute changeover = kChangeoverMinutes);

// The same rule over one meter's charts already in order of their start:
// calls gap(Span) for each gap, in time order. spanOf gives an item's Span.
template<class It, class SpanOf, class Gap>
void forEachGap(It first, It last, SpanOf &&spanOf, const MonthRange &month, Minute changeover, Gap &&gap)
{
    const Minute mBegin = month.begin();
    const Minute mEnd = month.end();
    bool started = false;
    Minute coveredTo = 0;
    for (It it = first; it != last; ++it) {
        const Span s = spanOf(*it);
        // Charts that ended before the month do not count; a chart after the
        // month's end still closes a gap that runs to the month's end.
        if (s.to <= mBegin)
            continue;
        if (!started) {
            coveredTo = std::max(mBegin, s.from);
            started = true;
        }
        if (coveredTo >= mEnd)
            break;
        const Minute from = std::max(s.from, mBegin);
        if (from > coveredTo + changeover)
            gap(Span{coveredTo, std::min(from, mEnd)});
        coveredTo = std::max(coveredTo, s.to);
    }
}

// What a day cell shows; the greater value wins when a day has several.
enum DayState : quint8 { NoChart = 0, Covered = 1, Incomplete = 2, Gap = 3 };

// Why a chart is incomplete (flags).
enum Reason : quint8 {
    Complete = 0,
    NoImageName = 1,   // FILE NAME "N/A" or beginning "LOST" (any case), or empty
    FrontMissing = 2,  // no front image in the Images folder
    TraceMissing = 4,  // a red or black trace without the blue one it is drawn over
    ZeroFlow = 8,      // FLOW TIME reads as 0
    Undated = 16,      // DATE ON / TIME ON cannot be read
};
// Words for the reasons, joined by ", ".
QString reasonText(int reasons);

// The Images folder's names (see images/FolderNames.h).
using ImageFiles::FolderNames;

// The reasons for one chart. fileName: FILE NAME in UTF-8; images: the names
// in the month's Images folder; when checkImages is false the files are not
// looked at.
int chartReasons(QByteArrayView fileName, QByteArrayView flowTime, bool dated, const FolderNames &images,
                 bool checkImages);
// The reasons about the chart's images alone (FrontMissing, TraceMissing),
// for a chart that names an image.
int imageReasons(QByteArrayView fileName, const FolderNames &images);
// Hints that imageReasons() will be asked soon about fileName (see
// FolderNames::prefetch).
void prefetchImages(QByteArrayView fileName, const FolderNames &images, bool text = false);

} // namespace Coverage
