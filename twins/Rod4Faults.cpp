/*
 * Parses one fault word into Rod4Faults and writes the active faults back as words. ParseRod4Fault
 * edits a copy and stores it only when the word is valid, so a refused word leaves the caller's
 * faults untouched. Words add to the faults already set, except "none", which clears them all.
 * Rod4FaultsText uses the parser's own syntax, so each word it prints parses again.
 */
#include "twins/Rod4Faults.h"

#include <charconv>
#include <optional>

namespace twins {

namespace {

constexpr int kLargestCount = 1000000000;

// The whole text must be a decimal integer from 1 to 1000000000: "", "0", "-3", "5x" and values
// that overflow int all give nothing.
std::optional<int> Count(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0 ||
        value > kLargestCount)
        return std::nullopt;
    return value;
}

// Splits "a:b:c" at its first colon.
std::pair<std::string_view, std::string_view> Head(std::string_view text)
{
    // "4:500" gives "4" and "500", "4" gives "4" and "", and "4:" gives "4" and "".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

} // namespace

bool ParseRod4Fault(std::string_view text, Rod4Faults& faults)
{
    Rod4Faults f = faults;
    const auto [name, rest] = Head(text);
    // hasRest tells "garbage" from "garbage:", whose empty rest Count refuses; words without
    // parameters refuse any colon, so "split:1" is false.
    const bool hasRest = text.find(':') != std::string_view::npos;
    if (name == "none" && !hasRest) {
        f = {};
    } else if (name == "split" && !hasRest) {
        f.split = true;
    } else if (name == "junk" && !hasRest) {
        f.junk = true;
    } else if (name == "garbage") {
        const auto n = hasRest ? Count(rest) : std::optional<int>(1);
        if (!n)
            return false;
        f.garbageEvery = *n;
    } else if (name == "drop") {
        // "drop:once" sets only dropNext and leaves an existing dropEvery in place.
        if (!hasRest || rest == "once") {
            f.dropNext = true;
        } else if (const auto n = Count(rest)) {
            f.dropEvery = *n;
        } else {
            return false;
        }
    } else if (name == "stall") {
        // "stall:4:500" stalls every 4th telegram for 500 ms, and "stall" stalls the next one for
        // 2000 ms. A missing MS resets stallMs to 2000 even if it was set before, and a bad MS
        // refuses the word before the count is looked at.
        const auto [count, ms] = Head(rest);
        const bool hasMs = hasRest && rest.find(':') != std::string_view::npos;
        std::optional<int> stallMs = hasMs ? Count(ms) : std::optional<int>(2000);
        if (!stallMs)
            return false;
        if (!hasRest || count == "once") {
            f.stallNext = true;
        } else if (const auto n = Count(count)) {
            f.stallEvery = *n;
        } else {
            return false;
        }
        f.stallMs = *stallMs;
    } else {
        return false;
    }
    faults = f;
    return true;
}

std::string Rod4FaultsText(const Rod4Faults& f)
{
    std::string text;
    // Words are joined with single blanks.
    auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    if (f.garbageEvery > 0)
        add("garbage:" + std::to_string(f.garbageEvery));
    if (f.split)
        add("split");
    if (f.dropEvery > 0)
        add("drop:" + std::to_string(f.dropEvery));
    if (f.dropNext)
        add("drop:once");
    // The repeating and the once-only stall share one stallMs, so both words print the same value.
    if (f.stallEvery > 0)
        add("stall:" + std::to_string(f.stallEvery) + ":" + std::to_string(f.stallMs));
    if (f.stallNext)
        add("stall:once:" + std::to_string(f.stallMs));
    if (f.junk)
        add("junk");
    return text.empty() ? "none" : text;
}

} // namespace twins
