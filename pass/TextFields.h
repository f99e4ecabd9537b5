#pragma once

#include <string_view>
#include <vector>

// Field-level rules shared by every reader of the station's TAB-separated text files.
namespace engine {

// Walks a text buffer line by line; accepts LF and CR LF line ends.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Splits a line at TABs; the text after the last TAB (normally empty) is a field too.
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields);

// C integer parsing in the "C" locale: leading blanks, an optional sign, decimal digits; the rest of
// the field is ignored and a field without digits reads as 0. Saturates instead of overflowing.
int ParseInt(std::string_view field);

// A number of a recorded file. Values beyond +-100 000 000 mm can only come from damaged data; they are
// held at that bound so that the differences and sums the analyses take of them stay defined.
inline constexpr int kRecordNumberLimit = 100000000;
int ParseRecordInt(std::string_view field);

// Parses every field of `text` that is followed by a TAB with ParseRecordInt, in one pass; the text
// after the last TAB is not a value. Returns the number of values appended to `values` (cleared first).
size_t ParseTabTerminatedInts(std::string_view text, std::vector<int>& values);

// C floating parsing in the "C" locale; a field that is not a number reads as 0.
double ParseDouble(std::string_view field);

} // namespace engine
