#pragma once

#include <QDate>

// Every configuration key the station reads, with the default of each reader (the rows live in
// config/KeyTable.inc). A reader names its constant, e.g. config::keys::engine::LeftStart, and gets its
// own default, so no default is typed twice.
namespace config {

// Where a key lives: the INI file "RAR4ezerIdarav.ini" in the working directory, or the per-user native
// store (group "V1.0").
enum class Store { Ini, Native };

struct KeyId
{
    Store store;
    const char* section;
    const char* name;
};

struct IntKey
{
    KeyId id;
    int defaultValue;
};

struct TextKey
{
    KeyId id;
    const char* defaultValue;
};

struct FloatKey
{
    KeyId id;
    double defaultValue;
};

struct BoolKey
{
    KeyId id;
    bool defaultValue;
};

// No default: an absent date reads as an invalid date.
struct DateKey
{
    KeyId id;
    QDate defaultValue;
};

// A password or other login data: read like text, never logged or printed unasked.
using SecretKey = TextKey;

// A mode switch read like a boolean but stored as the text "1" or "0" (the form its check box writes).
using SwitchKey = BoolKey;

namespace keys {

#define KESTRAN_KEY(reader, constant, type, store, section, name, defaultValue)                              \
    namespace reader {                                                                                       \
    inline constexpr type##Key constant{{Store::store, section, name}, defaultValue};                        \
    }
#include "config/KeyTable.inc"
#undef KESTRAN_KEY

} // namespace keys
} // namespace config
