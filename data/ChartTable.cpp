#include "data/ChartTable.h"

ChartTable::ChartTable(QByteArray text, std::vector<Row> rows)
    : m_text(std::move(text)), m_rows(std::move(rows))
{
}

QByteArrayView ChartTable::utf8(int row, TextField f) const
{
    return view(m_rows[size_t(row)].text[size_t(f)]);
}

QString ChartTable::text(int row, TextField f) const
{
    const QByteArrayView v = utf8(row, f);
    return QString::fromUtf8(v.data(), v.size());
}

QString ChartTable::groupValue(int row, int level) const
{
    const Span s = m_rows[size_t(row)].group[size_t(level)];
    const QByteArrayView v = view(s);
    QString out = QString::fromUtf8(v.data(), v.size());
    if (s.blank())
        out += QLatin1Char(' ');
    return out;
}

bool ChartTable::sameGroupValue(int rowA, int rowB, int level) const
{
    const Span a = m_rows[size_t(rowA)].group[size_t(level)];
    const Span b = m_rows[size_t(rowB)].group[size_t(level)];
    return a.blank() == b.blank() && view(a) == view(b);
}

bool ChartTable::sameText(int rowA, int rowB, TextField f) const
{
    return utf8(rowA, f) == utf8(rowB, f);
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
    QByteArray text;
    std::vector<Row> rows;
    rows.reserve(size_t(records.size()));
    const auto add = [&text](const QString &s) {
        const QByteArray u = s.toUtf8();
        Span span{quint32(text.size()), quint32(u.size())};
        text += u;
        return span;
    };
    for (const ChartRecord &r : records) {
        Row row;
        const QString *texts[kTextFieldCount] = {
            &r.strClientID, &r.strMeterID, &r.strWellID, &r.strLSD, &r.strFieldName, &r.strDescription,
            &r.strOrificeUnit, &r.strLineUnit, &r.strDateOn, &r.strTimeOn, &r.strTempUnit, &r.strFlowTime,
            &r.strRotateTime, &r.strStatUnit, &r.strDiffUnit, &r.strVolUnit, &r.strFileName, &r.strFieldCode,
            &r.strBatteryName, &r.strBatteryCode, &r.strPoolName, &r.strPoolCode, &r.strGroupNumber,
            &r.strSystemCode, &r.strOperatorCode, &r.strGLCode,
        };
        for (int i = 0; i < kTextFieldCount; ++i)
            row.text[size_t(i)] = add(*texts[i]);
        const QString *groups[kGroupCount] = {&r.strField0, &r.strField1, &r.strField2, &r.strField3};
        for (int i = 0; i < kGroupCount; ++i)
            row.group[size_t(i)] = add(*groups[i]);
        row.number = {r.dblOrificeSize, r.dblLineSize, r.dblTemperature, r.dblStatPress, r.dblDiffPress, r.dblVolume};
        row.whole = {r.lngChartNo, r.lngIntegCount};
        rows.push_back(row);
    }
    return std::make_shared<const ChartTable>(std::move(text), std::move(rows));
}
