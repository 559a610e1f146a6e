#include "ground/Log.h"

// Only critical messages pass by default: debug, info and warnings of these
// categories stay off until QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcData, "pellomir.data", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcImages, "pellomir.images", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSettings, "pellomir.settings", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcUi, "pellomir.ui", QtCriticalMsg)
