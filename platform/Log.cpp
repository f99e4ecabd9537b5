/*
 * Defines the two logging categories the header declares.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "kestran.platform")
Q_LOGGING_CATEGORY(lcResultDb, "kestran.resultdb")
