#include "drivers/frontsensors/Log.h"

// Debug output (every telegram sent, every background value) only when asked for with
// QT_LOGGING_RULES="kestran.frontsensors.debug=true".
Q_LOGGING_CATEGORY(lcFrontSensors, "kestran.frontsensors", QtInfoMsg)
