/*
 * Defines the logging category lcConfig, named "kestran.config".
 */
#include "config/Log.h"

Q_LOGGING_CATEGORY(lcConfig, "kestran.config")
