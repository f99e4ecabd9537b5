#include "drivers/scanners/Log.h"

// Debug lines (every background value) are off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcScanners, "kestran.scanners", QtInfoMsg)
