#include "data/ChartTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

ChartTable::ChartTable(Parts parts)
    : m_text(std::move(parts.text)), m_rows(std::move(parts.rows)), m_wide(std::move(parts.wide)),
      m_order(std::move(parts.order)),
      m_groups(parts.groups)
{
}

QString ChartTable::text(int row, TextField f) const
{
    const QByteArrayView v = utf8(row, f);
    return QString::fromUtf8(v.data(), v.size());
}

QString ChartTable::groupValue(int row, int level) const
{
    const GroupSource g = m_groups[size_t(level)];
    if (g.slot < 0)
        return QString();
    const QByteArrayView v = slot(rowAt(row), g.slot);
    QString out = QString::fromUtf8(v.data(), v.size());
    if (g.appendBlank && !v.isEmpty())
        out += QLatin1Char(' ');
    return out;
}

bool ChartTable::sameGroupValue(int rowA, int rowB, int level) const
{
    // The blank is added to every non-empty value alike, so the stored texts decide.
    const GroupSource g = m_groups[size_t(level)];
    if (g.slot < 0)
        return true;
    return slot(rowAt(rowA), g.slot) == slot(rowAt(rowB), g.slot);
}

ChartRecord ChartTable::record(int row) const
{
    const auto t = [&](TextField f) { return text(row, f); };
    const auto n = [&](NumberField f) { return number(row, f); };
    const auto w = [&](WholeField f) { return whole(row, f); };
    ChartRecord r;
    r.strClientID = t(TextField::ClientID);
    r.strMeterID = t(TextField::MeterID);
    r.strWellID = t(TextField::WellID);
    r.strLSD = t(TextField::LSD);
    r.strFieldName = t(TextField::FieldName);
    r.strDescription = t(TextField::Description);
    r.dblOrificeSize = n(NumberField::OrificeSize);
    r.strOrificeUnit = t(TextField::OrificeUnit);
    r.dblLineSize = n(NumberField::LineSize);
    r.strLineUnit = t(TextField::LineUnit);
    r.lngChartNo = w(WholeField::ChartNo);
    r.strDateOn = t(TextField::DateOn);
    r.strTimeOn = t(TextField::TimeOn);
    r.dblTemperature = n(NumberField::Temperature);
    r.strTempUnit = t(TextField::TempUnit);
    r.strFlowTime = t(TextField::FlowTime);
    r.strRotateTime = t(TextField::RotateTime);
    r.lngIntegCount = w(WholeField::IntegCount);
    r.dblStatPress = n(NumberField::StatPress);
    r.strStatUnit = t(TextField::StatUnit);
    r.dblDiffPress = n(NumberField::DiffPress);
    r.strDiffUnit = t(TextField::DiffUnit);
    r.dblVolume = n(NumberField::Volume);
    r.strVolUnit = t(TextField::VolUnit);
    r.strFileName = t(TextField::FileName);
    r.strFieldCode = t(TextField::FieldCode);
    r.strBatteryName = t(TextField::BatteryName);
    r.strBatteryCode = t(TextField::BatteryCode);
    r.strPoolName = t(TextField::PoolName);
    r.strPoolCode = t(TextField::PoolCode);
    r.strGroupNumber = t(TextField::GroupNumber);
    r.strSystemCode = t(TextField::SystemCode);
    r.strOperatorCode = t(TextField::OperatorCode);
    r.strGLCode = t(TextField::GLCode);
    r.strField0 = groupValue(row, 0);
    r.strField1 = groupValue(row, 1);
    r.strField2 = groupValue(row, 2);
    r.strField3 = groupValue(row, 3);
    return r;
}

std::shared_ptr<const ChartTable> ChartTable::fromRecords(const QList<ChartRecord> &records)
{
    // Group values are kept as given, in the four extra slots.
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(records.size()) * kTextSlotCount);
    size_t total = 1;
    for (const ChartRecord &r : records) {
        const QString *texts[kTextSlotCount] = {
            &r.strClientID, &r.strMeterID, &r.strWellID, &r.strLSD, &r.strFieldName, &r.strDescription,
            &r.strOrificeUnit, &r.strLineUnit, &r.strDateOn, &r.strTimeOn, &r.strTempUnit, &r.strFlowTime,
            &r.strRotateTime, &r.strStatUnit, &r.strDiffUnit, &r.strVolUnit, &r.strFileName, &r.strFieldCode,
            &r.strBatteryName, &r.strBatteryCode, &r.strPoolName, &r.strPoolCode, &r.strGroupNumber,
            &r.strSystemCode, &r.strOperatorCode, &r.strGLCode,
            &r.strField0, &r.strField1, &r.strField2, &r.strField3,
        };
        for (const QString *s : texts) {
            utf8.push_back(s->toUtf8());
            total += size_t(utf8.back().size());
        }
    }
    char *buffer = static_cast<char *>(std::malloc(total));
    if (!buffer)
        throw std::bad_alloc();
    Parts parts;
    parts.text = Buffer(buffer, std::free);
    parts.rows.reserve(size_t(records.size()));
    size_t at = 0;
    size_t next = 0;
    for (const ChartRecord &r : records) {
        Row row;
        row.start = at;
        WideEnds ends{};
        quint32 end = 0;
        for (int s = 0; s < kTextSlotCount; ++s) {
            const QByteArray &u = utf8[next++];
            std::memcpy(buffer + at + end, u.constData(), size_t(u.size()));
            end += quint32(u.size());
            ends[size_t(s)] = end;
            row.end[size_t(s)] = quint16(end);
        }
        if (end > 0xFFFF) {
            parts.wide.push_back(ends);
            row.wide = quint32(parts.wide.size());
        }
        at += end;
        row.number = {r.dblOrificeSize, r.dblLineSize, r.dblTemperature, r.dblStatPress, r.dblDiffPress, r.dblVolume};
        row.whole = {r.lngChartNo, r.lngIntegCount};
        parts.rows.push_back(row);
    }
    for (int level = 0; level < kGroupCount; ++level)
        parts.groups[size_t(level)] = GroupSource{qint8(kTextFieldCount + level), false};
    return std::make_shared<const ChartTable>(std::move(parts));
}
