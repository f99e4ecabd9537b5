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
            input.clear();
            break;
        }
        const size_t end = input.find(etx, start + 1);
        if (end == std::string::npos) {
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
