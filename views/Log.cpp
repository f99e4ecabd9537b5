/*
 * Defines the views' logging category, which shows messages from info level upward.
 */
#include "views/Log.h"

Q_LOGGING_CATEGORY(lcViews, "kestran.views", QtInfoMsg)
