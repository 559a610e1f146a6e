#pragma once
// The application state shared by all windows, and the settings store.
// Every variable starts empty and lives until the program ends; only the
// user-interface thread touches them.
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class ChartTable;
using ChartTablePtr = std::shared_ptr<const ChartTable>;

namespace ModMain {

// The data folder: while the wizard runs the data root (ending in "/"), once a
// month is chosen root + month + "/".
inline QString gstrDataFolder;
// File name (without folder) of the month's data file.
inline QString gstrDataFile;
// gstrDataFolder + "Images/", set by the viewer when it loads.
inline QString gstrImagesFolder;
// Image file name of the chart selected last.
inline QString gstrCurFileName;
// Number of sort keys in use, 1 to 4 after a confirmed sort-key dialog.
inline qint16 gintKeyCount = 0;
// Zoom of the chart image in percent, as last recorded.
inline qint16 gintZoom = 0;
// Column of each sort key in upper case ("NOTHING" when unused), and its order.
inline std::array<QString, 4> gstrSortKeys;
inline std::array<QString, 4> gstrKeyOrders;
inline bool gblnNewRoot = false;
inline bool gblnDialogOk = false;
// The chart table of the loaded month; null until a month is loaded. A reload
// replaces the pointer; viewers keep the snapshot they were built from. The
// window references (gfrmViewer, gfrmToolBar) are in ground/WindowRefs.h.
inline ChartTablePtr gudtCharts;

// Back to the state at program start (for tests). Window references are reset
// by resetWindowRefs().
void resetState();

// Settings store. It writes through SafeWrite, never through QSettings in
// place: a plain QSettings write emptied the file on a full disk here. A save
// holds a lock beside the file across its read, draft and rename, so two
// instances saving at once lose nothing. Codes are looked up without regard to case in a fixed table
// ("DATAPATH", "DATAFILE", "SORTKEY1".."SORTKEY4", "KEYORDER1".."KEYORDER4").
// An unknown code reads "" (whatever the default) and writes nothing (false).
// A write is synced at once; false when the store refused it.
bool g_SaveSetting(const QString &value, const QString &code);
QString gstr_GetSetting(const QString &defaultValue, const QString &code);

// Section and key of a settings code; both empty for an unknown code.
struct SettingKey {
    QString section;
    QString key;
    bool isValid() const { return !section.isEmpty(); }
};
SettingKey settingKeyFor(const QString &code);

// Any section and key of the same store, written and read as the coded settings
// are (the write is safe, a value that is not text reads as the default). For
// the program's own sections beside the fixed table; an empty section writes
// nothing and reads the default.
bool g_SaveValue(const SettingKey &key, const QString &value);
QString gstr_GetValue(const SettingKey &key, const QString &defaultValue);

// The settings text old with the entry (its key line, "key=value" as the
// settings format spells it) under section ("[Section]"): the key's line
// replaced, or added at the end of its section, or a new section added at the
// end. Every other line is kept byte for byte.
QByteArray settingsWithEntry(const QByteArray &old, const QByteArray &section, const QByteArray &entry);

// For tests: a write of the settings store asks the fault at each of its steps
// and fails there when it answers true, as on a full disk. Empty: no fault.
enum class SettingsWriteStep { Read, Write, Verify, Commit };
using SettingsWriteFault = std::function<bool(SettingsWriteStep)>;
void setSettingsWriteFault(SettingsWriteFault fault);

} // namespace ModMain

namespace modDisplay {
// Size of the primary screen in pixels.
void g_GetScreenSize(qint32 &width, qint32 &height);
} // namespace modDisplay
