#pragma once
// A chart record for a test, built from what the test cares about:
//
//   ChartRecord r = RecordBuilder().byMeter("M1").day("03/01").time("08:00").file("C1.png");
//
// A record starts as ACME's chart with every other field fresh; each call sets
// one field (or, by the column table, any field) and returns the builder.
#include "data/ChartFields.h"
#include "data/ChartRecord.h"

#include <QString>
#include <QStringList>

class RecordBuilder
{
public:
    RecordBuilder() { m_r.strClientID = QStringLiteral("ACME"); }

    RecordBuilder &client(const QString &id) { m_r.strClientID = id; return *this; }
    RecordBuilder &meter(const QString &id) { m_r.strMeterID = id; return *this; }
    // The meter and its group value when the tree groups by meter ("M1 ").
    RecordBuilder &byMeter(const QString &id) { return meter(id).group(id + QLatin1Char(' ')); }
    // Group value of sort key level + 1 (strField0..strField3).
    RecordBuilder &group(const QString &value, int level = 0)
    {
        m_r.*kChartFields[size_t(groupField(level))].text = value;
        return *this;
    }
    RecordBuilder &groups(const QStringList &values)
    {
        for (int level = 0; level < values.size() && level < kGroupCount; ++level)
            group(values.at(level), level);
        return *this;
    }
    RecordBuilder &day(const QString &dateOn) { m_r.strDateOn = dateOn; return *this; }
    RecordBuilder &time(const QString &timeOn) { m_r.strTimeOn = timeOn; return *this; }
    RecordBuilder &off(const QString &dateOff, const QString &timeOff)
    {
        m_r.strDateOff = dateOff;
        m_r.strTimeOff = timeOff;
        return *this;
    }
    RecordBuilder &file(const QString &name) { m_r.strFileName = name; return *this; }
    RecordBuilder &chartNo(qint32 no) { m_r.lngChartNo = no; return *this; }
    RecordBuilder &volume(double value, const QString &unit)
    {
        m_r.dblVolume = value;
        m_r.strVolUnit = unit;
        return *this;
    }
    // Any field of the column table.
    RecordBuilder &set(TextField f, const QString &value) { m_r.*chartField(f).text = value; return *this; }
    RecordBuilder &set(NumberField f, double value) { m_r.*chartField(f).number = value; return *this; }
    RecordBuilder &set(WholeField f, qint32 value) { m_r.*chartField(f).whole = value; return *this; }

    const ChartRecord &record() const { return m_r; }
    operator ChartRecord() const { return m_r; }

private:
    // The place in the column table of group value level.
    static int groupField(int level)
    {
        for (size_t i = 0; i < kChartFields.size(); ++i)
            if (kChartFields[i].kind == ChartField::Group && kChartFields[i].index == level)
                return int(i);
        return -1;
    }

    ChartRecord m_r;
};
