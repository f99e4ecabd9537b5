#pragma once

#include <QLoggingCategory>

// The supervision platform link and the vehicle data lookup.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// The external result database over ODBC.
Q_DECLARE_LOGGING_CATEGORY(lcResultDb)
