/*
 * Defines lcRod4, the logging category for the driver's warnings.
 */
#include "drivers/rod4/Log.h"

Q_LOGGING_CATEGORY(lcRod4, "kestran.rod4")
