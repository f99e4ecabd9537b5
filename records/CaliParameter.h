#pragma once

#include <QString>

// The name/value table CaliParameter on the default connection: a general store the main window
// offers through its slots of the same names.
namespace records {

// The stored value of paraname. A name not stored yet is stored with dv, and dv returned; a failing
// query is logged and gives dv.
QString getParameterDB(const QString& paraname, const QString& dv);

// Stores v under paraname, replacing an earlier value. False, after logging the database error, when
// a statement fails.
bool setParameterDB(const QString& paraname, const QString& v);

} // namespace records
