/*
 * Defines the start-up logging category the other start-up files log through.
 */
#include "startup/Log.h"

Q_LOGGING_CATEGORY(lcStartup, "kestran.startup")
