#include "data/TableExport.h"

#include <QLocale>
#include <QSaveFile>
#include <array>
#include <variant>

namespace TableExport {
namespace {

// A data column and where its value comes from.
struct Column {
    const char *name;
    std::variant<TextField, NumberField, WholeField> field;
};
const std::array<Column, 34> kColumns = {{
    {"Client ID", TextField::ClientID},       {"Meter ID", TextField::MeterID},
    {"Well ID", TextField::WellID},           {"LSD", TextField::LSD},
    {"FIELD NAME", TextField::FieldName},     {"Description", TextField::Description},
    {"ORIFICE SIZE", NumberField::OrificeSize}, {"ORIFICE UNIT", TextField::OrificeUnit},
    {"LINE SIZE", NumberField::LineSize},     {"LINE UNIT", TextField::LineUnit},
    {"CHART NO", WholeField::ChartNo},        {"DATE ON", TextField::DateOn},
    {"TIME ON", TextField::TimeOn},           {"Temperature", NumberField::Temperature},
    {"TEMP UNIT", TextField::TempUnit},       {"FLOW TIME", TextField::FlowTime},
    {"ROTATE TIME", TextField::RotateTime},   {"INTEG COUNT", WholeField::IntegCount},
    {"STAT PRESS", NumberField::StatPress},   {"STAT UNIT", TextField::StatUnit},
    {"DIFF PRESS", NumberField::DiffPress},   {"DIFF UNIT", TextField::DiffUnit},
    {"Volume", NumberField::Volume},          {"VOL UNIT", TextField::VolUnit},
    {"FILE NAME", TextField::FileName},       {"FIELD CODE", TextField::FieldCode},
    {"BATTERY NAME", TextField::BatteryName}, {"BATTERY CODE", TextField::BatteryCode},
    {"POOL NAME", TextField::PoolName},       {"POOL CODE", TextField::PoolCode},
    {"GROUP NUMBER", TextField::GroupNumber}, {"SYSTEM CODE", TextField::SystemCode},
    {"OPERATOR CODE", TextField::OperatorCode}, {"GL CODE", TextField::GLCode},
}};

QString nameKey(const QString &name) { return name.trimmed().toCaseFolded(); }

int dataColumnOf(const QString &name)
{
    const QString key = nameKey(name);
    for (int c = 0; c < int(kColumns.size()); ++c) {
        if (nameKey(QLatin1String(kColumns[size_t(c)].name)) == key)
            return c;
    }
    return -1;
}

// Where each written column takes its cell: a data column's field, or group level.
struct Plan {
    QStringList names;
    std::vector<int> dataColumn;  // -1: a group value
    std::vector<int> groupLevel;  // -1: the field
};

Plan planFor(const QStringList &groupColumns)
{
    Plan plan;
    std::array<int, 34> groupOfColumn;
    groupOfColumn.fill(-1);
    std::vector<int> extraLevels;
    for (int level = 0; level < int(groupColumns.size()) && level < kGroupCount; ++level) {
        const int c = dataColumnOf(groupColumns[level]);
        if (c >= 0) {
            // A number column used as key keeps the text it was read with.
            if (!std::holds_alternative<TextField>(kColumns[size_t(c)].field) && groupOfColumn[size_t(c)] < 0)
                groupOfColumn[size_t(c)] = level;
        } else if (!groupColumns[level].trimmed().isEmpty()) {
            bool seen = false;
            for (int l : extraLevels)
                seen = seen || nameKey(groupColumns[l]) == nameKey(groupColumns[level]);
            if (!seen)
                extraLevels.push_back(level);
        }
    }
    for (int c = 0; c < int(kColumns.size()); ++c) {
        plan.names << QLatin1String(kColumns[size_t(c)].name);
        plan.dataColumn.push_back(c);
        plan.groupLevel.push_back(groupOfColumn[size_t(c)]);
    }
    for (int level : extraLevels) {
        plan.names << groupColumns[level].trimmed();
        plan.dataColumn.push_back(-1);
        plan.groupLevel.push_back(level);
    }
    return plan;
}

QByteArray numberText(double value)
{
    if (value == 0)
        return QByteArrayLiteral("0");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray groupText(const ChartTable &table, int row, int level)
{
    // A group value is the key cell and one blank ("" for an empty cell).
    QString value = table.groupValue(row, level);
    if (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value.toUtf8();
}

QByteArray cellText(const ChartTable &table, int row, const Plan &plan, size_t i)
{
    if (plan.groupLevel[i] >= 0)
        return groupText(table, row, plan.groupLevel[i]);
    const auto &field = kColumns[size_t(plan.dataColumn[i])].field;
    if (const auto *text = std::get_if<TextField>(&field))
        return table.utf8(row, *text).toByteArray();
    if (const auto *number = std::get_if<NumberField>(&field))
        return numberText(table.number(row, *number));
    return QByteArray::number(table.whole(row, std::get<WholeField>(field)));
}

} // namespace

QStringList columnNames(const QStringList &groupColumns)
{
    return planFor(groupColumns).names;
}

QByteArray csvField(QByteArrayView utf8)
{
    bool quote = !utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' ' || utf8.front() == '\t' || utf8.back() == '\t');
    for (char c : utf8) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return utf8.toByteArray();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool write(const ChartTable &table, const std::vector<int> &rows, const QStringList &groupColumns, QIODevice &out)
{
    const Plan plan = planFor(groupColumns);
    QByteArray line;
    for (qsizetype i = 0; i < plan.names.size(); ++i) {
        if (i)
            line += ',';
        line += csvField(plan.names[i].toUtf8());
    }
    line += "\r\n";
    QByteArray chunk = line;
    for (int row : rows) {
        if (row < 0 || row >= table.count())
            continue;
        for (size_t i = 0; i < plan.dataColumn.size(); ++i) {
            if (i)
                chunk += ',';
            chunk += csvField(cellText(table, row, plan, i));
        }
        chunk += "\r\n";
        if (chunk.size() >= (1 << 20)) {
            if (out.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return out.write(chunk) == chunk.size();
}

Result writeFile(const ChartTable &table, const std::vector<int> &rows, const QStringList &groupColumns,
                 const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    if (!write(table, rows, groupColumns, file)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return {false, why};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, QString()};
}

} // namespace TableExport
