#pragma once
// What the program remembers between runs beside the specified settings: window
// places, the viewer's size and splits, folders, Open Charts at Fit and the
// months opened last. Kept in the settings store's own section "Remembered";
// a value that is missing or damaged reads as its default, so a first run looks
// as if nothing were remembered.
#include <QList>
#include <QRect>
#include <QString>

class frmDialog2;

namespace Remembered {

// The section of the settings store.
QString section();

// A window's outer rectangle pulled onto a screen's working area: one larger
// than the area shrinks to it; one lying partly or wholly outside moves in by
// the least distance.
QRect pulledOnto(const QRect &window, const QRect &area);

// "x,y,width,height"; a damaged text, or a size below 1, reads as an invalid rectangle.
QString rectText(const QRect &rect);
QRect rectFromText(const QString &text);

// Text and yes/no values of the section.
QString text(const QString &key, const QString &defaultValue = QString());
bool save(const QString &key, const QString &value);
bool flag(const QString &key, bool defaultValue);
bool saveFlag(const QString &key, bool value);
QRect rect(const QString &key);
bool saveRect(const QString &key, const QRect &value);

// One opened month: its data root (ending in "/") and its folder name.
struct RecentMonth {
    QString root;
    QString month;
    QString folder() const { return root + month; }
    bool operator==(const RecentMonth &) const = default;
};
constexpr int kRecentMonths = 8;

// The list with the month put first, once, at most kRecentMonths long.
QList<RecentMonth> withMonthFirst(QList<RecentMonth> list, const RecentMonth &month);
// The list as stored text and back; a damaged text reads as an empty list.
QString monthsText(const QList<RecentMonth> &list);
QList<RecentMonth> monthsFromText(const QString &text);

// The month opened last under root (the same folder, however written); "" when none.
QString lastMonthIn(const QList<RecentMonth> &list, const QString &root);

QList<RecentMonth> recentMonths();
void addRecentMonth(const RecentMonth &month);
// The month dialog opens on the month opened last under its root, when there is one.
void selectLastMonth(frmDialog2 &dialog);
// Why a month cannot be opened any more ("" when it can).
QString whyUnavailable(const RecentMonth &month);

} // namespace Remembered
