#pragma once
// The 42 fields of a chart record in one table: the data-file column each
// comes from, how its cell converts, and where it lives in ChartRecord and in
// the chart table. The loader's columns, ChartTable::record() and
// ChartTable::fromRecords() are made from it, and a window may list the fields
// from it.
#include "data/ChartRecord.h"

#include <array>

// The text fields of ChartRecord, in record order.
enum class TextField : quint8 {
    ClientID, MeterID, WellID, LSD, FieldName, Description, OrificeUnit, LineUnit, DateOn, TimeOn,
    TempUnit, FlowTime, RotateTime, StatUnit, DiffUnit, VolUnit, FileName, FieldCode, BatteryName,
    BatteryCode, PoolName, PoolCode, GroupNumber, SystemCode, OperatorCode, GLCode,
    DateOff, TimeOff, Energy, EnergyUnit,
};
inline constexpr int kTextFieldCount = 30;

// The Double fields, in record order.
enum class NumberField : quint8 { OrificeSize, LineSize, Temperature, StatPress, DiffPress, Volume };
inline constexpr int kNumberFieldCount = 6;

// The Long fields, in record order.
enum class WholeField : quint8 { ChartNo, IntegCount };
inline constexpr int kWholeFieldCount = 2;

// Number of group values (strField0..strField3).
inline constexpr int kGroupCount = 4;

struct ChartField {
    enum Kind : quint8 { Text, Number, Whole, Group };
    const char *column;  // the data-file column (matched without regard to case); null for group values
    Kind kind;
    int index;           // TextField, NumberField, WholeField or group level
    QString ChartRecord::*text = nullptr;    // Text and Group
    double ChartRecord::*number = nullptr;   // Number
    qint32 ChartRecord::*whole = nullptr;    // Whole
    // A sort key: its entry in the sort-key dialog and the entry's place there
    // (-1: not a sort key).
    const char *keyEntry = nullptr;
    int keyOrder = -1;
};

namespace ChartFieldsDetail {
constexpr ChartField text(const char *c, TextField f, QString ChartRecord::*m)
{
    return {c, ChartField::Text, int(f), m, nullptr, nullptr};
}
constexpr ChartField number(const char *c, NumberField f, double ChartRecord::*m)
{
    return {c, ChartField::Number, int(f), nullptr, m, nullptr};
}
constexpr ChartField whole(const char *c, WholeField f, qint32 ChartRecord::*m)
{
    return {c, ChartField::Whole, int(f), nullptr, nullptr, m};
}
constexpr ChartField key(ChartField f, const char *entry, int order)
{
    f.keyEntry = entry;
    f.keyOrder = order;
    return f;
}
constexpr ChartField group(int level, QString ChartRecord::*m) { return {nullptr, ChartField::Group, level, m, nullptr, nullptr}; }
} // namespace ChartFieldsDetail

// The fields in record order.
inline constexpr std::array<ChartField, 42> kChartFields = [] {
    using namespace ChartFieldsDetail;
    using R = ChartRecord;
    using T = TextField;
    using N = NumberField;
    using W = WholeField;
    return std::array<ChartField, 42>{
        text("Client ID", T::ClientID, &R::strClientID),
        key(text("Meter ID", T::MeterID, &R::strMeterID), "Meter Id", 0),
        text("Well ID", T::WellID, &R::strWellID),
        key(text("LSD", T::LSD, &R::strLSD), "LSD", 12),
        key(text("FIELD NAME", T::FieldName, &R::strFieldName), "Field Name", 1),
        key(text("Description", T::Description, &R::strDescription), "Description", 8),
        number("ORIFICE SIZE", N::OrificeSize, &R::dblOrificeSize),
        text("ORIFICE UNIT", T::OrificeUnit, &R::strOrificeUnit),
        number("LINE SIZE", N::LineSize, &R::dblLineSize),
        text("LINE UNIT", T::LineUnit, &R::strLineUnit),
        whole("CHART NO", W::ChartNo, &R::lngChartNo),
        text("DATE ON", T::DateOn, &R::strDateOn),
        text("TIME ON", T::TimeOn, &R::strTimeOn),
        number("Temperature", N::Temperature, &R::dblTemperature),
        text("TEMP UNIT", T::TempUnit, &R::strTempUnit),
        text("FLOW TIME", T::FlowTime, &R::strFlowTime),
        text("ROTATE TIME", T::RotateTime, &R::strRotateTime),
        whole("INTEG COUNT", W::IntegCount, &R::lngIntegCount),
        number("STAT PRESS", N::StatPress, &R::dblStatPress),
        text("STAT UNIT", T::StatUnit, &R::strStatUnit),
        number("DIFF PRESS", N::DiffPress, &R::dblDiffPress),
        text("DIFF UNIT", T::DiffUnit, &R::strDiffUnit),
        number("Volume", N::Volume, &R::dblVolume),
        text("VOL UNIT", T::VolUnit, &R::strVolUnit),
        text("FILE NAME", T::FileName, &R::strFileName),
        key(text("FIELD CODE", T::FieldCode, &R::strFieldCode), "Field Code", 2),
        key(text("BATTERY NAME", T::BatteryName, &R::strBatteryName), "Battery Name", 3),
        key(text("BATTERY CODE", T::BatteryCode, &R::strBatteryCode), "Battery Code", 4),
        key(text("POOL NAME", T::PoolName, &R::strPoolName), "Pool Name", 5),
        key(text("POOL CODE", T::PoolCode, &R::strPoolCode), "Pool Code", 6),
        key(text("GROUP NUMBER", T::GroupNumber, &R::strGroupNumber), "Group Number", 7),
        key(text("SYSTEM CODE", T::SystemCode, &R::strSystemCode), "System Code", 9),
        key(text("OPERATOR CODE", T::OperatorCode, &R::strOperatorCode), "Operator Code", 10),
        key(text("GL CODE", T::GLCode, &R::strGLCode), "GL Code", 11),
        group(0, &R::strField0),
        group(1, &R::strField1),
        group(2, &R::strField2),
        group(3, &R::strField3),
        text("DATE OFF", T::DateOff, &R::strDateOff),
        text("TIME OFF", T::TimeOff, &R::strTimeOff),
        text("Energy", T::Energy, &R::strEnergy),
        text("ENERGY UNIT", T::EnergyUnit, &R::strEnergyUnit),
    };
}();

// The field of a text, number or whole-number enum value.
constexpr const ChartField &chartField(ChartField::Kind kind, int index)
{
    for (const ChartField &f : kChartFields)
        if (f.kind == kind && f.index == index)
            return f;
    return kChartFields.back();  // not reached: every enum value has its field
}
constexpr const ChartField &chartField(TextField f) { return chartField(ChartField::Text, int(f)); }
constexpr const ChartField &chartField(NumberField f) { return chartField(ChartField::Number, int(f)); }
constexpr const ChartField &chartField(WholeField f) { return chartField(ChartField::Whole, int(f)); }
