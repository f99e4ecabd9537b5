/*
 * Parses one host-script line into a Step. A command name becomes a datagram; raw turns hex into
 * bytes; cmdfile builds command-file entries or a removal; await builds status conditions or a
 * result wait with an optional deadline; sleep, lane and quit carry their own data. ParseStep
 * returns nothing both for blank or comment lines and for errors, and leaves error empty only in
 * the first case. Condition::HoldsFor later tests the parsed conditions against decoded statuses.
 */
#include "twins/HostScript.h"

#include "twins/FramedCommands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace twins::host {

namespace {

// Accepts only a whole decimal text within low..high; trailing characters, a leading "+", overflow
// or out-of-range values give nothing, so "12x" fails, and so does "300" with a high of 127.
std::optional<long long> WholeNumber(std::string_view text, long long low, long long high)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Seconds from 0 to 86400; the negated range test also rejects NaN and infinity, which from_chars
// can parse.
std::optional<double> Seconds(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !(value >= 0 && value <= 86400))
        return std::nullopt;
    return value;
}

// The blanks Words splits at.
constexpr const char* kBlanks = " \t\r\n\v\f";

std::string_view Trimmed(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The rest of the line after its first word.
std::string_view Rest(std::string_view line)
{
    // A one-word line has no rest; the rest is trimmed on both sides, so "lane  go on" gives "go
    // on".
    const size_t blank = line.find_first_of(kBlanks);
    return blank == std::string_view::npos ? std::string_view() : Trimmed(line.substr(blank));
}

std::optional<Condition> ParseCondition(std::string_view word, std::string& error)
{
    // Two-character operators come first so that ">=" is not read as ">" with a value that starts
    // with "=".
    static constexpr std::pair<std::string_view, Compare> kOperators[] = {
        {"!=", Compare::NotEqual}, {">=", Compare::GreaterOrEqual}, {"<=", Compare::LessOrEqual},
        {"=", Compare::Equal},     {">", Compare::Greater},         {"<", Compare::Less},
    };
    // The field name ends at the first operator character; a word that starts with one has no
    // field.
    const size_t at = word.find_first_of("!=<>");
    if (at == std::string_view::npos || at == 0) {
        error = "a condition is FIELD OP VALUE, not " + std::string(word);
        return std::nullopt;
    }
    Condition c;
    c.field = StatusFieldIndex(word.substr(0, at));
    if (c.field < 0) {
        error = "unknown status field: " + std::string(word.substr(0, at));
        return std::nullopt;
    }
    std::string_view value;
    bool found = false;
    for (const auto& [text, compare] : kOperators) {
        if (word.substr(at, text.size()) == text) {
            c.compare = compare;
            value = word.substr(at + text.size());
            found = true;
            break;
        }
    }
    if (!found) {
        error = "unknown comparison in " + std::string(word);
        return std::nullopt;
    }
    if (c.field == kSerialField) {
        if (c.compare != Compare::Equal && c.compare != Compare::NotEqual) {
            error = "serial compares with = or != only";
            return std::nullopt;
        }
        // The text after the operator is taken as it is, possibly empty, so "serial=" waits for an
        // empty serial.
        c.text = QString::fromUtf8(value.data(), qsizetype(value.size()));
        return c;
    }
    // Accepts anything from the int32 minimum up to the uint32 maximum.
    const auto number = WholeNumber(value, -2147483648LL, 4294967295LL);
    if (!number) {
        error = "not a whole number: " + std::string(word);
        return std::nullopt;
    }
    c.number = *number;
    return c;
}

bool ParseAwait(const std::vector<std::string>& words, Step& step, std::string& error)
{
    step.seconds = kDefaultAwaitS;
    size_t end = words.size();
    // A trailing "within SECONDS" is removed first, so "await result within 5" sets 5 s and leaves
    // two words.
    if (end >= 3 && words[end - 2] == "within") {
        const auto s = Seconds(words[end - 1]);
        if (!s) {
            error = "within wants seconds, not " + words[end - 1];
            return false;
        }
        step.seconds = *s;
        end -= 2;
    }
    // "result" counts only as the sole argument; beside conditions it is parsed as a condition and
    // fails for lack of an operator.
    if (end == 2 && words[1] == "result") {
        step.kind = StepKind::AwaitResult;
        return true;
    }
    if (end < 2) {
        error = "await wants conditions or \"result\"";
        return false;
    }
    step.kind = StepKind::AwaitStatus;
    // Each remaining word is one condition, such as "state=2" or "length>=4000"; the first bad one
    // stops parsing with its error.
    for (size_t i = 1; i < end; ++i) {
        auto c = ParseCondition(words[i], error);
        if (!c)
            return false;
        step.conditions.push_back(std::move(*c));
    }
    return true;
}

bool ParseCommandFile(std::string_view rest, Step& step, std::string& error)
{
    // Example: cmdfile {"plate":"A1","serial":"7"} yields the serial entry before the plate entry.
    if (rest == "none") {
        step.kind = StepKind::RemoveCommandFile;
        return true;
    }
    step.kind = StepKind::CommandFile;
    QJsonParseError parse{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(rest.data(), qsizetype(rest.size())), &parse);
    if (!doc.isObject()) {
        error = "cmdfile wants a JSON object or \"none\"";
        return false;
    }
    const QJsonObject object = doc.object();
    // The station's reading order first, then any other key.
    CommandFileEntries known;
    CommandFileEntries others;
    // Every key is mapped and every value converted before any reordering, so a single bad key or
    // value fails the whole step.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<QString> key = CommandFileKeyFor(it.key());
        if (!key) {
            error = "unknown command-file key: " + it.key().toStdString();
            return false;
        }
        QString value;
        // Numbers keep up to 15 significant digits (12000 stays 12000), and booleans become the
        // station's yes and no words.
        if (it->isString())
            value = it->toString();
        else if (it->isDouble())
            value = QString::number(it->toDouble(), 'g', 15);
        else if (it->isBool())
            value = it->toBool() ? QStringLiteral("是") : QStringLiteral("否");
        else {
            error = "command-file values are texts or numbers: " + it.key().toStdString();
            return false;
        }
        others.emplace_back(*key, value);
    }
    // Moves entries that match the station's keys to the front, in its reading order. At most one
    // entry moves per key, so a duplicate stays among the others, in the object's key order.
    for (const CommandFileKey& k : CommandFileKeys()) {
        const QString key = QString::fromUtf8(k.key);
        for (auto it = others.begin(); it != others.end(); ++it) {
            if (it->first == key) {
                known.push_back(std::move(*it));
                others.erase(it);
                break;
            }
        }
    }
    step.entries = std::move(known);
    step.entries.insert(step.entries.end(), others.begin(), others.end());
    return true;
}

std::optional<std::string> HexBytes(const std::vector<std::string>& words, std::string& error)
{
    std::string bytes;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Each word is a run of hex digit pairs, so "07 4b" and "074b" give the same two bytes.
        if (w.size() % 2 != 0) {
            error = "raw wants hexadecimal bytes, not " + w;
            return std::nullopt;
        }
        for (size_t k = 0; k < w.size(); k += 2) {
            unsigned value = 0;
            // Each pair is parsed on its own; a pair such as "4g" stops early and is refused.
            const auto [end, ec] = std::from_chars(w.data() + k, w.data() + k + 2, value, 16);
            if (ec != std::errc() || end != w.data() + k + 2) {
                error = "raw wants hexadecimal bytes, not " + w;
                return std::nullopt;
            }
            bytes += char(value);
        }
    }
    return bytes;
}

} // namespace

bool Condition::HoldsFor(const Status& status) const
{
    // For the serial, = holds on equal text and != on unequal text.
    if (field == kSerialField)
        return (status.serial == text) == (compare == Compare::Equal);
    const std::optional<long long> value = FieldNumber(status, field);
    // A field without a number never holds.
    if (!value)
        return false;
    switch (compare) {
    case Compare::Equal:
        return *value == number;
    case Compare::NotEqual:
        return *value != number;
    case Compare::Less:
        return *value < number;
    case Compare::LessOrEqual:
        return *value <= number;
    case Compare::Greater:
        return *value > number;
    case Compare::GreaterOrEqual:
        return *value >= number;
    }
    return false;
}

std::optional<Step> ParseStep(std::string_view line, std::string& error)
{
    error.clear();
    line = Trimmed(line);
    // Blank lines and comments give nothing and leave error empty, which lets the caller tell them
    // from a failed parse.
    if (line.empty() || line.front() == '#')
        return std::nullopt;
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return std::nullopt;
    const std::string& verb = words.front();
    Step step;
    step.text = std::string(line);

    if (const std::optional<int> code = CommandCodeNamed(verb)) {
        step.kind = StepKind::Datagram;
        step.code = *code;
        // Every command except measure (7) is its code byte alone.
        if (*code != 7) {
            if (words.size() != 1) {
                error = verb + " takes no arguments";
                return std::nullopt;
            }
            step.datagram = CommandDatagram(*code);
            return step;
        }
        if (words.size() < 2 || words.size() > 4 || words[1].size() != 3) {
            error = "measure wants TYPE [CHECK [AXLE]], TYPE three characters (K33)";
            return std::nullopt;
        }
        for (char c : words[1]) {
            if (c < 0x20 || c > 0x7E) {
                error = "the type is three printable ASCII characters";
                return std::nullopt;
            }
        }
        // A missing CHECK or AXLE defaults to 0: "measure K33 2" gives 07 4b 33 33 02 00.
        int indexes[2] = {0, 0};
        for (size_t i = 2; i < words.size(); ++i) {
            const auto v = WholeNumber(words[i], -128, 127);
            if (!v) {
                error = "CHECK and AXLE are -128 ... 127, not " + words[i];
                return std::nullopt;
            }
            indexes[i - 2] = int(*v);
        }
        step.datagram = VehicleDatagram(words[1], indexes[0], indexes[1]);
        return step;
    }
    if (verb == "raw") {
        auto bytes = HexBytes(words, error);
        if (!bytes)
            return std::nullopt;
        step.kind = StepKind::Datagram;
        step.datagram = std::move(*bytes);
        return step;
    }
    if (verb == "cmdfile") {
        if (!ParseCommandFile(Rest(line), step, error))
            return std::nullopt;
        return step;
    }
    if (verb == "await") {
        if (!ParseAwait(words, step, error))
            return std::nullopt;
        return step;
    }
    if (verb == "sleep") {
        // sleep takes exactly one number of seconds.
        const auto s = words.size() == 2 ? Seconds(words[1]) : std::nullopt;
        if (!s) {
            error = "sleep wants seconds";
            return std::nullopt;
        }
        step.kind = StepKind::Sleep;
        step.seconds = *s;
        return step;
    }
    if (verb == "lane") {
        // The lane line is kept as written after the verb, inner blanks included.
        step.laneLine = std::string(Rest(line));
        if (step.laneLine.empty()) {
            error = "lane wants a command line for lanesim serve";
            return std::nullopt;
        }
        step.kind = StepKind::Lane;
        return step;
    }
    // quit with arguments falls through to an unknown step.
    if (verb == "quit" && words.size() == 1) {
        step.kind = StepKind::Quit;
        return step;
    }
    error = "unknown step: " + std::string(line);
    return std::nullopt;
}

} // namespace twins::host
