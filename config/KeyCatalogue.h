#pragma once

#include "config/Keys.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>
#include <variant>

// The key table as a list, for tools that address keys by name (the station tool's get, set and
// init). Components read their constants from config/Keys.h instead.
namespace config {

enum class KeyType { Int, Text, Float, Bool, Date, Secret, Switch };

struct KeyEntry
{
    const char* reader;   // namespace of the constant: "engine", "calibrationPage", "user", …
    const char* constant; // name of the constant
    KeyType type;
    std::variant<const IntKey*, const TextKey*, const FloatKey*, const BoolKey*, const DateKey*> key;

    const KeyId& id() const;
    // The default as the settings class would write it ("" for a date, which has none).
    QString defaultText() const;
};

std::span<const KeyEntry> KeyCatalogue();

// The rows of one key, one per reader, in table order; empty when the table does not know the key.
QList<const KeyEntry*> KeyReaders(Store store, const QString& section, const QString& name);

// Every distinct key once, as the list of its readers.
QList<QList<const KeyEntry*>> DistinctKeys();

// Whether all readers of a key fall back to the same default.
bool ReadersAgree(const QList<const KeyEntry*>& readers);

// The value a text typed by a person stands for, in the form the station's setters write it
// (integers as decimal text, booleans as booleans, dates as dates); nothing when the text is not of
// the key's type.
std::optional<QVariant> ValueFromText(KeyType type, const QString& text);

} // namespace config
