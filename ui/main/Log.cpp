/*
 * Defines the log category for the window code.
 */
#include "ui/main/Log.h"

Q_LOGGING_CATEGORY(lcWindow, "kestran.window")
