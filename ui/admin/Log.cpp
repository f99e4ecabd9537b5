/*
 * Defines the kestran.admin category that the admin pages log under.
 */
#include "ui/admin/Log.h"

Q_LOGGING_CATEGORY(lcAdmin, "kestran.admin")
