/*
 * Defines the auxiliary devices' logging category, showing info messages and above.
 */
#include "devices/aux/Log.h"

Q_LOGGING_CATEGORY(lcAux, "kestran.aux", QtInfoMsg)
