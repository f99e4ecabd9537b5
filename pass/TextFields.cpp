/*
 * Splits the station's text files into lines and TAB-separated fields and reads numbers from them
 * without ever failing. LineReader hands out lines of a buffer it does not own, and SplitTabs cuts
 * a line into views of that same buffer. The parsers then turn a field into an int or a double,
 * saturating or reading 0 where the text is damaged. ParseTabTerminatedInts splits and parses a
 * whole beam line in one pass and falls back to ParseRecordInt, which bounds ParseInt's result.
 */
#include "pass/TextFields.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace engine {

bool LineReader::Next(std::string_view& line)
{
    if (pos_ >= text_.size())
        return false;
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A last line without a line end moves pos_ to the end, so the next call returns false; a
    // buffer ending in "\n" gives no empty final line, and an empty buffer gives no line at all.
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
}

void SplitTabs(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Every line gives at least one field: an empty line gives one empty field, and "1\t2\t"
        // gives "1", "2" and "" (three fields).
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int ParseInt(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Holding the accumulator at INT_MAX + 1 keeps it from overflowing and still lets
        // "-2147483648" read exactly; the positive side is cut to INT_MAX below.
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;
    }
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int ParseRecordInt(std::string_view field)
{
    const int value = ParseInt(field);
    return value > kRecordNumberLimit    ? kRecordNumberLimit
           : value < -kRecordNumberLimit ? -kRecordNumberLimit
                                         : value;
}

size_t ParseTabTerminatedInts(std::string_view text, std::vector<int>& values)
{
    values.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(end - p)));
        if (!tab)
            return values.size();
        // Up to eight plain digits are the normal case (and within the bound); anything else takes the
        // general path.
        int value = 0;
        const char* q = p;
        // unsigned(*q - '0') < 10 tests for a digit in one compare, because characters below '0'
        // wrap to large values. Eight digits are at most 99 999 999, below kRecordNumberLimit, so
        // this path needs no bound.
        while (q < tab && q - p < 8 && unsigned(*q - '0') < 10)
            value = value * 10 + (*q++ - '0');
        // A blank, a sign, a ninth digit or an empty field leaves q short of the TAB or at p, so
        // the field is parsed again in full: "-12\t" stops at '-' and reads -12 through
        // ParseRecordInt, and "\t" reads 0.
        if (q != tab || q == p)
            value = ParseRecordInt(std::string_view(p, size_t(tab - p)));
        values.push_back(value);
        p = tab + 1;
    }
}

double ParseDouble(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    // The sign is read here and applied after from_chars, which takes no leading '+'; without this
    // check "+-1" would reach from_chars as "-1" and read -1.
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        return 0; // "--1" is not a number
    double value = 0;
    const auto result =
        std::from_chars(field.data() + i, field.data() + field.size(), value, std::chars_format::general);
    // Garbled text and magnitudes a double cannot hold read as 0: a defined result for a damaged file.
    if (result.ec != std::errc())
        return 0;
    return negative ? -value : value;
}

} // namespace engine
