#pragma once
// The program's logging categories. All are silent unless turned on, for one
// run, with QT_LOGGING_RULES="pellomir.*=true" (or one of them, for example
// "pellomir.images=true").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcData)       // pellomir.data: loading a month's data file
Q_DECLARE_LOGGING_CATEGORY(lcImages)     // pellomir.images: finding and decoding chart images
Q_DECLARE_LOGGING_CATEGORY(lcSettings)   // pellomir.settings: reading and writing the settings store
Q_DECLARE_LOGGING_CATEGORY(lcUi)         // pellomir.ui: windows and commands
