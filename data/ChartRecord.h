#pragma once
// One chart of the month: the 42 fields in their order. Text is kept exactly as
// written in the data file; a field whose cell was empty or whose column is
// missing stays fresh ("" or 0). strField0..strField3 are the group values of
// sort keys 1..4: the key cell followed by one blank, "" for an empty cell or an
// unused key.
#include <QString>
#include <QtGlobal>

struct ChartRecord {
    QString strClientID;
    QString strMeterID;
    QString strWellID;
    QString strLSD;
    QString strFieldName;
    QString strDescription;
    double dblOrificeSize = 0;
    QString strOrificeUnit;
    double dblLineSize = 0;
    QString strLineUnit;
    qint32 lngChartNo = 0;
    QString strDateOn;
    QString strTimeOn;
    double dblTemperature = 0;
    QString strTempUnit;
    QString strFlowTime;
    QString strRotateTime;
    qint32 lngIntegCount = 0;
    double dblStatPress = 0;
    QString strStatUnit;
    double dblDiffPress = 0;
    QString strDiffUnit;
    double dblVolume = 0;
    QString strVolUnit;
    QString strFileName;
    QString strFieldCode;
    QString strBatteryName;
    QString strBatteryCode;
    QString strPoolName;
    QString strPoolCode;
    QString strGroupNumber;
    QString strSystemCode;
    QString strOperatorCode;
    QString strGLCode;
    QString strField0;
    QString strField1;
    QString strField2;
    QString strField3;
    // Read by the month overview and totals; kept as text so that a cell that
    // does not read as a number never fails a load.
    QString strDateOff;
    QString strTimeOff;
    QString strEnergy;
    QString strEnergyUnit;

    bool operator==(const ChartRecord &) const = default;
};
