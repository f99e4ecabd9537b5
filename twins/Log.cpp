/*
 * Defines the lcTwins logging category, named "kestran.twins", used across the twins.
 */
#include "twins/Log.h"

Q_LOGGING_CATEGORY(lcTwins, "kestran.twins")
