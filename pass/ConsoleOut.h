#pragma once

#include <functional>
#include <string_view>

namespace engine {

// The engine's few plain-text messages ("can not open the file", image failures) go to standard
// output; a tool whose standard output carries data (JSON lines) sends them elsewhere.
using ConsoleSink = std::function<void(std::string_view line)>;

void SetConsoleSink(ConsoleSink sink);
void ConsoleOut(std::string_view line);

} // namespace engine
