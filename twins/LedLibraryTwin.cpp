// The LED controller's vendor library, simulated: a shared library with the five calls the station
// makes (devices/aux/LedLibraryApi.h). It keeps nothing but a program counter; every call is appended
// as one JSON line to the file named by KESTRAN_LED_LIBRARY_LOG (when set), and the calls named in
// KESTRAN_LED_LIBRARY_REFUSE (comma-separated, e.g. "User_AddText,User_SendToScreen") fail the way
// the station knows: 0 from User_CloseScreen, User_DelAllProgram and User_SendToScreen, -1 from
// User_AddProgram and User_AddText. Both variables are read at every call.
#include "devices/aux/LedLibraryApi.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

// One mutex serialises every exported call, so the program counter and the appended log lines
// never interleave between threads.
std::mutex gMutex;
// Index that the next successful User_AddProgram hands out; a successful User_DelAllProgram resets
// it, so numbering restarts at 0.
int gPrograms = 0;

bool Refused(const char* call)
{
    const char* list = std::getenv("KESTRAN_LED_LIBRARY_REFUSE");
    if (!list)
        return false;
    // Commas around both the list and the name make only whole entries match: "User_AddText" does
    // not match a list holding "User_AddTextX", and an entry with spaces around it matches
    // nothing.
    const std::string names = std::string(",") + list + ",";
    return names.find(std::string(",") + call + ",") != std::string::npos;
}

std::string Utf8FromGbk(const char* text)
{
    if (!text)
        return {};
    std::string in(text);
    // Three output bytes per input byte, plus a little slack, leaves enough room for the UTF-8
    // form of any GBK text.
    std::string out(in.size() * 3 + 4, '\0');
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // If the conversion cannot be opened, the raw bytes are logged unchanged.
    if (cd == iconv_t(-1))
        return in;
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // An invalid or truncated GBK sequence logs the whole text as "?" rather than a partial
    // conversion.
    if (r == size_t(-1))
        return "?";
    // outLeft is the unused tail of the buffer, so this trims the string to exactly what iconv
    // wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// Quotes a string for JSON; bytes at or above 0x20, including multi-byte UTF-8, pass through
// untouched.
std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The path is read and the file opened and closed on every line, so the log can be switched while
// the library is loaded; an unset or empty variable, or a file that fails to open, drops the line
// silently.
void Record(const std::string& line)
{
    const char* path = std::getenv("KESTRAN_LED_LIBRARY_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// Returns an unclosed JSON object; each caller appends its own fields and the closing brace.
std::string Call(const char* name, int card)
{
    return std::string("{\"call\":\"") + name + "\",\"card\":" + std::to_string(card);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int User_CloseScreen(int card)
{
    std::lock_guard lock(gMutex);
    // 1 on success, 0 when refused.
    const int result = Refused("User_CloseScreen") ? 0 : 1;
    Record(Call("User_CloseScreen", card) + ",\"result\":" + std::to_string(result) + "}");
    return result;
}

__attribute__((visibility("default"))) int User_DelAllProgram(int card)
{
    std::lock_guard lock(gMutex);
    int result = 0;
    // A refused delete leaves the program counter where it was.
    if (!Refused("User_DelAllProgram")) {
        gPrograms = 0;
        result = 1;
    }
    Record(Call("User_DelAllProgram", card) + ",\"result\":" + std::to_string(result) + "}");
    return result;
}

__attribute__((visibility("default"))) int User_AddProgram(int card, int waitToEnd, int playSeconds)
{
    std::lock_guard lock(gMutex);
    // Post-increment hands out 0, then 1, and so on; a refusal returns -1 without advancing the
    // counter.
    const int result = Refused("User_AddProgram") ? -1 : gPrograms++;
    Record(Call("User_AddProgram", card) + ",\"waitToEnd\":" + std::to_string(waitToEnd) +
           ",\"playSeconds\":" + std::to_string(playSeconds) + ",\"result\":" + std::to_string(result) + "}");
    return result;
}

__attribute__((visibility("default"))) int User_AddText(int card, LedLibraryTextItem* item, int program)
{
    std::lock_guard lock(gMutex);
    // A null item also yields -1, but the call is still logged, just without the item's fields.
    const int result = Refused("User_AddText") || !item ? -1 : 0;
    std::string line = Call("User_AddText", card) + ",\"program\":" + std::to_string(program);
    if (item) {
        // The integer fields in the order they are logged; some keys, such as hAlign, differ from
        // the member names.
        const std::pair<const char*, int> fields[] = {
            {"x", item->x},
            {"y", item->y},
            {"width", item->width},
            {"height", item->height},
            {"frameMode", item->frameMode},
            {"frameColour", item->frameColour},
            {"fontSize", item->fontSize},
            {"bold", item->bold},
            {"italic", item->italic},
            {"underline", item->underline},
            {"colour", item->colour},
            {"hAlign", item->horizontalAlignment},
            {"vAlign", item->verticalAlignment},
            {"rowSpacing", item->rowSpacing},
            {"actionType", item->actionType},
            {"actionSpeed", item->actionSpeed},
            {"clear", item->clear},
            {"holdTime", item->holdTime},
            {"clearSpeed", item->clearSpeed},
            {"clearAction", item->clearAction},
            {"frameTime", item->frameTime},
        };
        // Both strings are converted from GBK and then escaped; a null pointer logs as an empty
        // string.
        line += ",\"text\":" + Json(Utf8FromGbk(item->text));
        line += ",\"fontName\":" + Json(Utf8FromGbk(item->fontName));
        for (const auto& [name, value] : fields)
            line += std::string(",\"") + name + "\":" + std::to_string(value);
    }
    Record(line + ",\"result\":" + std::to_string(result) + "}");
    return result;
}

__attribute__((visibility("default"))) int User_SendToScreen(int card)
{
    std::lock_guard lock(gMutex);
    // Same convention as User_CloseScreen: 1 on success, 0 when refused.
    const int result = Refused("User_SendToScreen") ? 0 : 1;
    Record(Call("User_SendToScreen", card) + ",\"result\":" + std::to_string(result) + "}");
    return result;
}

} // extern "C"
