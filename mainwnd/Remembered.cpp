/*
 * Reads and writes the "Remembered" section through ModMain's value store, and converts what it
 * keeps to text and back. Rectangles are kept as comma-separated numbers, flags as "true" or
 * "false", and the recent months as a JSON array of [root, month] pairs. Each parser rejects
 * damaged text outright, so callers get the default instead. addRecentMonth and recentMonths read,
 * change and write the whole list each time, with the most recent month first.
 */
#include "mainwnd/Remembered.h"

#include "ground/ModMain.h"
#include "wizard/frmDialog2.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace Remembered {

namespace {
ModMain::SettingKey keyOf(const QString &key) { return {section(), key}; }
const QString kRecentKey = QStringLiteral("Recent Months");
} // namespace

QString section() { return QStringLiteral("Remembered"); }

QRect pulledOnto(const QRect &window, const QRect &area)
{
    if (!window.isValid() || !area.isValid())
        return window;
    // The size is clamped first, so the moves below can bring the rectangle fully inside. For
    // example, a 400 x 300 window at (1800,100) on a 1920 x 1080 area at (0,0) has its right edge
    // at 2199, past 1919, so it moves left to x 1520.
    QRect r(window.topLeft(), QSize(std::min(window.width(), area.width()), std::min(window.height(), area.height())));
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect rectFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Each part is trimmed, so " 10, 20 ,300,200" is read; a single part that is not a number
        // rejects the whole text.
        v[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    // Far beyond any screen: damaged.
    constexpr int kLimit = 100000;
    if (v[2] < 1 || v[3] < 1 || v[2] > kLimit || v[3] > kLimit || std::abs(v[0]) > kLimit || std::abs(v[1]) > kLimit)
        return {};
    return QRect(v[0], v[1], v[2], v[3]);
}

QString text(const QString &key, const QString &defaultValue) { return ModMain::gstr_GetValue(keyOf(key), defaultValue); }

bool save(const QString &key, const QString &value)
{
    // An unchanged value is not written again.
    const QString marker = QStringLiteral("\x01unset");
    // Using the marker as the default keeps a missing key from matching an empty value, so an
    // empty value is still written the first time.
    if (ModMain::gstr_GetValue(keyOf(key), marker) == value)
        return true;
    return ModMain::g_SaveValue(keyOf(key), value);
}

bool flag(const QString &key, bool defaultValue)
{
    const QString v = text(key);
    if (v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("false"))
        return false;
    return defaultValue;
}

bool saveFlag(const QString &key, bool value) { return save(key, value ? QStringLiteral("true") : QStringLiteral("false")); }

QRect rect(const QString &key) { return rectFromText(text(key)); }

bool saveRect(const QString &key, const QRect &value) { return save(key, rectText(value)); }

QList<RecentMonth> withMonthFirst(QList<RecentMonth> list, const RecentMonth &month)
{
    // Removing every equal entry before prepending keeps each month in the list once; the oldest
    // entry drops when the list grows past kRecentMonths.
    list.removeAll(month);
    list.prepend(month);
    if (list.size() > kRecentMonths)
        list.resize(kRecentMonths);
    return list;
}

QString monthsText(const QList<RecentMonth> &list)
{
    QJsonArray array;
    for (const RecentMonth &m : list)
        array.append(QJsonArray{m.root, m.month});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<RecentMonth> monthsFromText(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return {};
    QList<RecentMonth> out;
    for (const QJsonValue &v : doc.array()) {
        const QJsonArray pair = v.toArray();
        // One malformed pair or one empty field discards the whole list, not just that entry.
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            return {};
        const RecentMonth m{pair.at(0).toString(), pair.at(1).toString()};
        if (m.root.isEmpty() || m.month.isEmpty())
            return {};
        out.append(m);
    }
    if (out.size() > kRecentMonths)
        out.resize(kRecentMonths);
    return out;
}

namespace {

bool sameFolder(const QString &a, const QString &b)
{
    const QFileInfo first(a), second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    // Canonical paths, used when both folders exist, resolve links and dots; otherwise the cleaned
    // absolute paths still match "/data/" with "/data".
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

} // namespace

QString lastMonthIn(const QList<RecentMonth> &list, const QString &root)
{
    if (root.isEmpty())
        return QString();
    // The list is kept most recent first, so the first folder that matches gives the month opened
    // last.
    for (const RecentMonth &month : list)
        if (sameFolder(month.root, root))
            return month.month;
    return QString();
}

void selectLastMonth(frmDialog2 &dialog) { dialog.selectMonth(lastMonthIn(recentMonths(), ModMain::gstrDataFolder)); }

QList<RecentMonth> recentMonths() { return monthsFromText(text(kRecentKey)); }

void addRecentMonth(const RecentMonth &month) { save(kRecentKey, monthsText(withMonthFirst(recentMonths(), month))); }

QString whyUnavailable(const RecentMonth &month)
{
    if (!QFileInfo(month.root).isDir())
        return QStringLiteral("the data root no longer exists");
    if (!QFileInfo(month.folder()).isDir())
        return QStringLiteral("the month folder no longer exists");
    return QString();
}

} // namespace Remembered
