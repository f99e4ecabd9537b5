/*
 * Splits station input into commands: STX…ETX frames that are kept across calls in a caller-owned
 * buffer, newline-ended lines, and blank-separated words. Each taker removes what it returns and
 * leaves only an incomplete tail behind.
 */
#include "twins/FramedCommands.h"

#include <sstream>

namespace twins {

std::vector<std::string> TakeFramedCommands(std::string& input, std::string_view bytes, char stx, char etx,
                                            size_t maxBytes)
{
    std::vector<std::string> commands;
    input.append(bytes);
    for (;;) {
        const size_t start = input.find(stx);
        if (start == std::string::npos) {
            // No frame start anywhere, so everything buffered is noise.
            input.clear();
            break;
        }
        // Searching from start + 1 keeps a further stx inside the frame as content: with stx S and
        // etx E, "xSaSbE" gives the command "aSb".
        const size_t end = input.find(etx, start + 1);
        if (end == std::string::npos) {
            // The noise before the start goes now; the partial frame stays for the next call.
            input.erase(0, start);
            if (input.size() > maxBytes)
                input.clear();
            break;
        }
        commands.push_back(input.substr(start + 1, end - start - 1));
        input.erase(0, end + 1);
    }
    return commands;
}

std::vector<std::string> TakeLines(std::string& pending)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    pending.erase(0, start);
    return lines;
}

std::vector<std::string> Words(std::string_view line)
{
    std::istringstream in{std::string(line)};
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

} // namespace twins
