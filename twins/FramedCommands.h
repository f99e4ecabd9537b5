#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twins {

// Appends the bytes a station sent to `input` and takes out the commands framed stx ... etx in it.
// Bytes before a frame start are line noise and go; an unterminated frame waits for more bytes
// unless it has grown past maxBytes.
std::vector<std::string> TakeFramedCommands(std::string& input, std::string_view bytes, char stx, char etx,
                                            size_t maxBytes);

// Takes the complete lines out of `pending` (without their CR LF or LF).
std::vector<std::string> TakeLines(std::string& pending);

// The blank-separated words of a command line.
std::vector<std::string> Words(std::string_view line);

} // namespace twins
