/*
 * Builds a constant table of KeyEntry rows by expanding KeyTable.inc a second time, with each row
 * pointing at the constexpr key object that Keys.h generates from the same row. Lookups scan the
 * table linearly. DistinctKeys groups the rows that share store, section and name, and
 * ReadersAgree compares their defaults in the text form that defaultText produces. ValueFromText
 * turns typed text into the QVariant the setters store for each key type.
 */
#include "config/KeyCatalogue.h"

namespace config {
namespace {

#define KESTRAN_KEY(reader, constant, type, store, section, name, defaultValue)                              \
    KeyEntry{#reader, #constant, KeyType::type, &keys::reader::constant},
constexpr KeyEntry kEntries[] = {
#include "config/KeyTable.inc"
};
#undef KESTRAN_KEY

bool sameKey(const KeyId& a, const KeyId& b)
{
    // Compares the C strings by content, not by pointer, because two rows may spell the same key
    // with separate literals.
    return a.store == b.store && qstrcmp(a.section, b.section) == 0 && qstrcmp(a.name, b.name) == 0;
}

} // namespace

const KeyId& KeyEntry::id() const
{
    return std::visit([](auto* k) -> const KeyId& { return k->id; }, key);
}

QString KeyEntry::defaultText() const
{
    struct Visitor
    {
        QString operator()(const IntKey* k) const { return QString::number(k->defaultValue); }
        QString operator()(const TextKey* k) const { return QString::fromUtf8(k->defaultValue); }
        QString operator()(const FloatKey* k) const { return QString::number(k->defaultValue); }
        QString operator()(const BoolKey* k) const { return k->defaultValue ? u"true"_qs : u"false"_qs; }
        QString operator()(const DateKey* k) const { return k->defaultValue.toString(Qt::ISODate); }
    };
    // A switch is stored as the text "1" or "0", so its default is written that way rather than as
    // the Bool visitor's "true" or "false".
    if (type == KeyType::Switch)
        return std::get<const BoolKey*>(key)->defaultValue ? u"1"_qs : u"0"_qs;
    return std::visit(Visitor{}, key);
}

std::span<const KeyEntry> KeyCatalogue()
{
    return kEntries;
}

QList<const KeyEntry*> KeyReaders(Store store, const QString& section, const QString& name)
{
    QList<const KeyEntry*> readers;
    for (const KeyEntry& entry : kEntries) {
        const KeyId& id = entry.id();
        if (id.store == store && section == QLatin1String(id.section) && name == QLatin1String(id.name))
            readers.append(&entry);
    }
    return readers;
}

QList<QList<const KeyEntry*>> DistinctKeys()
{
    QList<QList<const KeyEntry*>> keys;
    for (const KeyEntry& entry : kEntries) {
        // Each entry searches the groups built so far, so groups keep the order in which they
        // first appear and each group lists its readers in table order.
        auto known = std::find_if(keys.begin(), keys.end(), [&](const auto& readers) {
            return sameKey(readers.front()->id(), entry.id());
        });
        if (known == keys.end())
            keys.append({&entry});
        else
            known->append(&entry);
    }
    return keys;
}

bool ReadersAgree(const QList<const KeyEntry*>& readers)
{
    for (const KeyEntry* reader : readers) {
        // Expects a non-empty list; the groups from DistinctKeys always have at least one reader.
        if (reader->defaultText() != readers.front()->defaultText())
            return false;
    }
    return true;
}

std::optional<QVariant> ValueFromText(KeyType type, const QString& text)
{
    bool ok = false;
    switch (type) {
    case KeyType::Int: {
        const int value = text.trimmed().toInt(&ok);
        // The number is stored as normalised decimal text: " 042 " becomes "42".
        return ok ? std::optional<QVariant>(QString::number(value)) : std::nullopt;
    }
    case KeyType::Float:
        text.trimmed().toDouble(&ok);
        // The text is only checked here; the trimmed text itself is stored, so "1.50" stays
        // "1.50".
        return ok ? std::optional<QVariant>(text.trimmed()) : std::nullopt;
    case KeyType::Bool:
    case KeyType::Switch: {
        const QString t = text.trimmed().toLower();
        // After toLower, "TRUE" and "1" count as on and "False" and "0" as off; any other text is
        // rejected.
        const bool on = t == u"1" || t == u"true";
        if (!on && t != u"0" && t != u"false")
            return std::nullopt;
        if (type == KeyType::Switch)
            return QVariant(on ? u"1"_qs : u"0"_qs);
        return QVariant(on);
    }
    case KeyType::Date: {
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        return date.isValid() ? std::optional<QVariant>(date) : std::nullopt;
    }
    case KeyType::Text:
    case KeyType::Secret:
        // Text and secrets are stored untrimmed, so surrounding blanks are kept.
        return QVariant(text);
    }
    return std::nullopt;
}

} // namespace config
