#pragma once

#include "devices/aux/LedLibraryApi.h"
#include "devices/aux/LedMessages.h"

#include <QLibrary>
#include <QString>

namespace aux {

// The LED controller served by its vendor library, loaded from a path given in the settings ([LED]
// LibraryPath; a relative path is taken from the working directory). One text at a time: the
// screen is closed, its programs deleted, one program with the text added and sent to the screen.
//
// Threads: the owner's thread only (the library is not known to be thread-safe).
class LedLibrary
{
public:
    static constexpr int kCardNumber = 1;

    enum class ShowResult {
        Shown,
        NoLibrary,   // not loaded
        NotCleared,  // User_DelAllProgram refused: nothing sent, nothing to report
        TextRefused, // User_AddText returned -1
        SendFailed,  // User_SendToScreen returned 0
    };

    explicit LedLibrary(const QString& path);
    LedLibrary(const LedLibrary&) = delete;
    LedLibrary& operator=(const LedLibrary&) = delete;

    // Loads the library and finds its five calls; false (see errorString) when any is missing.
    bool load();
    bool loaded() const { return loaded_; }
    QString errorString() const { return error_; }
    QString path() const { return path_; }

    ShowResult show(const LedLibraryText& text);
    // User_CloseScreen; false when not loaded or refused.
    bool closeScreen();
    // The program index the library gave for the last text.
    int lastProgram() const { return program_; }

private:
    QString path_;
    QLibrary library_;
    bool loaded_ = false;
    QString error_;
    int program_ = 0;
    UserCloseScreenFunction closeScreen_ = nullptr;
    UserDelAllProgramFunction delAllProgram_ = nullptr;
    UserAddProgramFunction addProgram_ = nullptr;
    UserAddTextFunction addText_ = nullptr;
    UserSendToScreenFunction sendToScreen_ = nullptr;
};

// The status-line text of a failed show: "Led文本数据提交失败！", "Led数据发送失败！"; empty for the
// others (a refused deletion stays silent).
QString LedLibraryStatusText(LedLibrary::ShowResult result);

} // namespace aux
