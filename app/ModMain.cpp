/*
 * Keeps the program's shared state and its saved settings. resetState() puts every shared global
 * back to empty, zero or false. settingKeyFor() turns a setting code into a QSettings group and
 * key. g_SaveSetting() and gstr_GetSetting() both go through that lookup before they touch the
 * store, so an unknown code never reaches it. g_GetScreenSize() takes the screen size from Seams.
 */
#include "app/ModMain.h"
#include "app/Seams.h"

#include <QSettings>

namespace ModMain {

void resetState()
{
    gstrDataFolder.clear();
    gstrDataFile.clear();
    gstrImagesFolder.clear();
    gstrCurFileName.clear();
    gintKeyCount = 0;
    gintZoom = 0;
    gstrSortKeys = {};
    gstrKeyOrders = {};
    gblnNewRoot = false;
    gblnDialogOk = false;
    gfrmViewer.clear();
    gfrmToolBar.clear();
    // The chart table is replaced by a new empty table rather than reset to null, so code that
    // reads it after a reset still gets a table.
    gudtCharts = std::make_shared<const ChartTable>();
}

SettingKey settingKeyFor(const QString &code)
{
    struct Row {
        const char *code;
        const char *section;
        const char *key;
    };
    static constexpr Row table[] = {
        {"DATAFILE", "Data", "Data File"},
        {"DATAPATH", "Data", "Data Location"},
        {"SORTKEY1", "Sort Keys", "Key 1"},
        {"SORTKEY2", "Sort Keys", "Key 2"},
        {"SORTKEY3", "Sort Keys", "Key 3"},
        {"SORTKEY4", "Sort Keys", "Key 4"},
        {"KEYORDER1", "Sort Keys", "Key 1 Order"},
        {"KEYORDER2", "Sort Keys", "Key 2 Order"},
        {"KEYORDER3", "Sort Keys", "Key 3 Order"},
        {"KEYORDER4", "Sort Keys", "Key 4 Order"},
    };
    // Matching ignores letter case: "sortkey1" finds the "SORTKEY1" row.
    const QString upper = code.toUpper();
    for (const Row &row : table) {
        if (upper == QLatin1String(row.code))
            return {QString::fromLatin1(row.section), QString::fromLatin1(row.key)};
    }
    // An unknown code gives a default-built key, and both callers test it with isValid() before
    // they open the store.
    return {};
}

namespace {
// QSettings treats the slash as a group separator: "Sort Keys" and "Key 1" are stored as "Sort
// Keys/Key 1".
QString storePath(const SettingKey &k) { return k.section + QLatin1Char('/') + k.key; }
} // namespace

bool g_SaveSetting(const QString &value, const QString &code)
{
    const SettingKey k = settingKeyFor(code);
    if (!k.isValid())
        return false;
    QSettings store(QStringLiteral("Pellomir"), QStringLiteral("Pellomir"));
    // This check refuses to write to a store that cannot be read or is read-only.
    if (store.status() != QSettings::NoError || !store.isWritable())
        return false;
    store.setValue(storePath(k), value);
    // sync() writes the value out now, so the status tested next shows whether that write failed.
    store.sync();
    return store.status() == QSettings::NoError;
}

QString gstr_GetSetting(const QString &defaultValue, const QString &code)
{
    const SettingKey k = settingKeyFor(code);
    // An unknown code gives an empty string, not the caller's default.
    if (!k.isValid())
        return QString();
    QSettings store(QStringLiteral("Pellomir"), QStringLiteral("Pellomir"));
    // A store that cannot be read, or a value that is not text, counts as
    // nothing stored: the caller gets its default rather than a blank.
    if (store.status() != QSettings::NoError)
        return defaultValue;
    const QVariant v = store.value(storePath(k));
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return defaultValue;
    return v.toString();
}

} // namespace ModMain

namespace modDisplay {
void g_GetScreenSize(qint32 &width, qint32 &height)
{
    const QSize s = Seams::screenSize();
    width = s.width();
    height = s.height();
}
} // namespace modDisplay
