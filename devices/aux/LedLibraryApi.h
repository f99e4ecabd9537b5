#pragma once

// The calls of the LED controller's vendor library as the station makes them, loaded at run time.
// The station never opens the screen itself (the controller does when it starts); it closes it at exit.
// Texts are GBK.
extern "C" {

struct LedLibraryTextItem
{
    const char* text;
    int x;
    int y;
    int width;
    int height;
    int frameMode;
    int frameColour;
    const char* fontName;
    int fontSize;
    int bold;
    int italic;
    int underline;
    int colour;
    int horizontalAlignment;
    int verticalAlignment;
    int rowSpacing;
    int actionType;
    int actionSpeed;
    int clear;
    int holdTime;
    int clearSpeed;
    int clearAction;
    int frameTime;
};

// Non-zero when done.
using UserCloseScreenFunction = int (*)(int card);
// Zero when the programs could not be deleted.
using UserDelAllProgramFunction = int (*)(int card);
// The index of the new program.
using UserAddProgramFunction = int (*)(int card, int waitToEnd, int playSeconds);
// -1 when the text was refused.
using UserAddTextFunction = int (*)(int card, LedLibraryTextItem* item, int program);
// Zero when the programs could not be sent.
using UserSendToScreenFunction = int (*)(int card);

} // extern "C"

namespace aux {

inline constexpr const char* kUserCloseScreen = "User_CloseScreen";
inline constexpr const char* kUserDelAllProgram = "User_DelAllProgram";
inline constexpr const char* kUserAddProgram = "User_AddProgram";
inline constexpr const char* kUserAddText = "User_AddText";
inline constexpr const char* kUserSendToScreen = "User_SendToScreen";

} // namespace aux
