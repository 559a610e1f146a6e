/*
 * Keeps per-chart marks and notes in a hash keyed by meter, DATE ON, TIME ON and FILE NAME, and
 * moves them to and from a JSON file whose path is built from the data root and the month. load
 * must run before save: it sets the target path and whether writing is allowed, and it renames
 * aside a file that cannot be parsed. serialize writes keys in sorted order. parse fills a
 * temporary hash and hands it over only when every entry is well formed. exportCsv lists the
 * marked rows of a table, in table order, with formula-like cells guarded.
 */
#include "glance/ChartMarks.h"

#include "glance/Coverage.h"
#include "ground/SafeWrite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Glance {

ChartKey ChartKey::of(const ChartTable &table, int row)
{
    return {table.text(row, TextField::MeterID), table.text(row, TextField::DateOn),
            table.text(row, TextField::TimeOn), table.text(row, TextField::FileName)};
}

// Hashes the same four fields that operator== compares, so equal keys always hash alike.
size_t qHash(const ChartKey &key, size_t seed)
{
    return qHashMulti(seed, key.meter, key.dateOn, key.timeOn, key.fileName);
}

QString markName(Mark mark)
{
    // None has an empty name. markFromName turns any unknown name, the empty one included, back
    // into None, so Query and Checked survive a round trip.
    switch (mark) {
    case Mark::Query: return QStringLiteral("Query");
    case Mark::Checked: return QStringLiteral("Checked");
    case Mark::None: break;
    }
    return {};
}

Mark markFromName(const QString &name)
{
    if (name == QLatin1String("Query"))
        return Mark::Query;
    if (name == QLatin1String("Checked"))
        return Mark::Checked;
    return Mark::None;
}

namespace {

// A part of a path made from outside text: readable characters kept, the rest
// replaced, and a digest of the whole text so that two texts never share a name.
QString safePart(const QString &text)
{
    QString readable;
    // Only the last 40 characters stay readable, and anything outside ASCII letters, digits, - and
    // _ becomes _, so "a b/c" reads "a_b_c".
    for (const QChar c : text.right(40)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        readable += plain ? c : QLatin1Char('_');
    }
    // The first 16 hex digits of the SHA-256 of the full UTF-8 text are appended. Texts that
    // differ only before the kept 40 characters, or only in replaced characters, therefore still
    // get different names.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return readable + QLatin1Char('-') + QString::fromLatin1(digest);
}

} // namespace

QString MarksStore::userDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString MarksStore::pathFor(const QString &dataDir, const QString &dataRoot, const QString &month)
{
    // The root is cleaned and given forward slashes before it is hashed, so "a//b/" and "a/b"
    // share one marks file.
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(dataRoot));
    return dataDir + QStringLiteral("/Pellomir/marks/") + safePart(root) + QLatin1Char('/') + safePart(month)
           + QStringLiteral(".json");
}

MarksStore::LoadResult MarksStore::load(const QString &path)
{
    // Path, marks and the writable flag are reset first, so a later save targets this path even
    // when loading fails. A missing file counts as success with no marks.
    LoadResult result;
    m_path = path;
    m_marks.clear();
    m_writable = true;
    QFile file(path);
    if (!file.exists())
        return result;
    QHash<ChartKey, ChartMark> marks;
    // A file that cannot be opened, is 64 MiB or larger, or does not parse leaves the marks empty.
    if (file.open(QIODevice::ReadOnly) && file.size() < (64 << 20) && parse(file.readAll(), marks)) {
        m_marks = std::move(marks);
        return result;
    }
    // The file is closed before it is renamed. The new name adds ".damaged-" and a UTC timestamp
    // with milliseconds.
    file.close();
    result.ok = false;
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    if (QFile::rename(path, aside)) {
        result.keptAside = aside;
        result.message = QStringLiteral("The marks file could not be read; it was kept as %1.").arg(aside);
    } else {
        // The unread file is still at path, so saving is switched off rather than risk overwriting
        // it.
        m_writable = false;
        result.message = QStringLiteral("The marks file %1 could not be read or moved aside; marks are not saved.").arg(path);
    }
    return result;
}

bool MarksStore::save(QString *error) const
{
    // Saving is refused when nothing was loaded or a damaged file stayed in place. Otherwise the
    // folder is created and the whole serialized text goes through SafeWrite.
    if (m_path.isEmpty() || !m_writable) {
        if (error)
            *error = QStringLiteral("The marks of this month cannot be saved: the earlier marks file is damaged and could not be moved aside.");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder of %1.").arg(m_path);
        return false;
    }
    return SafeWrite::writeFile(m_path, serialize(), error);
}

void MarksStore::setMark(const ChartKey &key, const ChartMark &mark)
{
    // A mark with neither a kind nor a note is removed rather than stored, so the hash and the
    // file hold only entries that say something.
    if (mark.mark == Mark::None && mark.note.isEmpty())
        m_marks.remove(key);
    else
        m_marks.insert(key, mark);
}

// Builds the key of each table row and keeps the rows whose key has a mark, so one mark can match
// several rows or none. An empty store skips the scan.
std::vector<int> MarksStore::markedRows(const ChartTable &table) const
{
    std::vector<int> rows;
    if (m_marks.isEmpty())
        return rows;
    for (int r = 0; r < table.count(); ++r) {
        if (m_marks.contains(ChartKey::of(table, r)))
            rows.push_back(r);
    }
    return rows;
}

QByteArray MarksStore::serialize() const
{
    QJsonArray list;
    // A stable order keeps the file the same for the same marks.
    QList<ChartKey> keys = m_marks.keys();
    std::sort(keys.begin(), keys.end(), [](const ChartKey &a, const ChartKey &b) {
        return std::tie(a.meter, a.dateOn, a.timeOn, a.fileName) < std::tie(b.meter, b.dateOn, b.timeOn, b.fileName);
    });
    for (const ChartKey &k : keys) {
        const ChartMark &m = m_marks[k];
        list.append(QJsonObject{{QStringLiteral("meter"), k.meter},
                                {QStringLiteral("dateOn"), k.dateOn},
                                {QStringLiteral("timeOn"), k.timeOn},
                                {QStringLiteral("fileName"), k.fileName},
                                {QStringLiteral("mark"), markName(m.mark)},
                                {QStringLiteral("note"), m.note}});
    }
    // parse checks the format tag. The version is written but never read back.
    const QJsonObject root{{QStringLiteral("format"), QStringLiteral("pellomir-marks")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("marks"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Every entry must be an object whose six fields are all strings; otherwise the whole text is
// rejected and marks is left untouched. An unknown mark name reads as None, and a later entry with
// the same key replaces an earlier one.
bool MarksStore::parse(const QByteArray &text, QHash<ChartKey, ChartMark> &marks)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("pellomir-marks")
        || !root.value(QStringLiteral("marks")).isArray())
        return false;
    QHash<ChartKey, ChartMark> read;
    for (const QJsonValue &v : root.value(QStringLiteral("marks")).toArray()) {
        if (!v.isObject())
            return false;
        const QJsonObject o = v.toObject();
        for (const char *field : {"meter", "dateOn", "timeOn", "fileName", "mark", "note"})
            if (!o.value(QLatin1String(field)).isString())
                return false;
        const ChartKey key{o.value(QStringLiteral("meter")).toString(), o.value(QStringLiteral("dateOn")).toString(),
                           o.value(QStringLiteral("timeOn")).toString(), o.value(QStringLiteral("fileName")).toString()};
        read.insert(key, {markFromName(o.value(QStringLiteral("mark")).toString()), o.value(QStringLiteral("note")).toString()});
    }
    marks = std::move(read);
    return true;
}

// Unlike guardedCell, a risky text stays bare whenever readNumber accepts it, and readNumber trims
// blanks first. The single quote is added before quoting is decided, so =a,b becomes '=a,b wrapped
// in double quotes. Only spaces at the ends force quotes here, not tabs.
QByteArray csvCell(const QString &text)
{
    QString t = text;
    if (!t.isEmpty()) {
        const QChar c = t.front();
        const bool risky = c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
                           || c == QLatin1Char('\t') || c == QLatin1Char('\r');
        if (risky && !Coverage::readNumber(t.toUtf8()))
            t.prepend(QLatin1Char('\''));
    }
    QByteArray u = t.toUtf8();
    if (u.contains(',') || u.contains('"') || u.contains('\n') || u.contains('\r') || u.startsWith(' ') || u.endsWith(' ')) {
        u.replace("\"", "\"\"");
        u = '"' + u + '"';
    }
    return u;
}

QByteArray MarksStore::exportCsv(const ChartTable &table) const
{
    // The header is fixed. Client ID comes from the table, the key fields from the row's key, and
    // mark and note from the store, so marks with no row in this table are left out.
    QByteArray out = "Client ID,Meter ID,DATE ON,TIME ON,FILE NAME,Mark,Note\r\n";
    for (int r : markedRows(table)) {
        const ChartKey key = ChartKey::of(table, r);
        const ChartMark m = markOf(key);
        const QList<QString> cells{table.text(r, TextField::ClientID), key.meter, key.dateOn, key.timeOn,
                                   key.fileName, markName(m.mark), m.note};
        QByteArrayList line;
        for (const QString &c : cells)
            line << csvCell(c);
        out += line.join(',') + "\r\n";
    }
    return out;
}

} // namespace Glance
