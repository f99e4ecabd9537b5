/*
 * Registers the serial drivers' logging category, enabled from info messages upward by default.
 */
#include "drivers/serial/Log.h"

Q_LOGGING_CATEGORY(lcSerial, "kestran.serial", QtInfoMsg)
