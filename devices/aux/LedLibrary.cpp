/*
 * Drives the vendor LED library. load() resolves the library from the configured path and binds
 * its five calls, all or none. show() clears the screen's programs, adds one program holding one
 * text item and sends it, mapping each failure to a ShowResult. LedLibraryStatusText turns the
 * refusals into status-line texts.
 */
#include "devices/aux/LedLibrary.h"

#include "config/Gbk.h"
#include "devices/aux/Log.h"

#include <QDir>
#include <QFileInfo>

namespace aux {

namespace {

QString ResolvedPath(const QString& path)
{
    // An empty path stays empty so that load() reports it; a relative one is resolved against the
    // working directory at construction.
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    return QDir::current().absoluteFilePath(path);
}

} // namespace

LedLibrary::LedLibrary(const QString& path) : path_(path), library_(ResolvedPath(path)) {}

bool LedLibrary::load()
{
    // Once loaded, load() does nothing more; after a failure it may be called again.
    if (loaded_)
        return true;
    if (path_.isEmpty()) {
        error_ = QStringLiteral("no library path");
        return false;
    }
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    closeScreen_ = reinterpret_cast<UserCloseScreenFunction>(library_.resolve(kUserCloseScreen));
    delAllProgram_ = reinterpret_cast<UserDelAllProgramFunction>(library_.resolve(kUserDelAllProgram));
    addProgram_ = reinterpret_cast<UserAddProgramFunction>(library_.resolve(kUserAddProgram));
    addText_ = reinterpret_cast<UserAddTextFunction>(library_.resolve(kUserAddText));
    sendToScreen_ = reinterpret_cast<UserSendToScreenFunction>(library_.resolve(kUserSendToScreen));
    if (!closeScreen_ || !delAllProgram_ || !addProgram_ || !addText_ || !sendToScreen_) {
        error_ = QStringLiteral("%1 lacks one of the five LED calls").arg(library_.fileName());
        // A library lacking any call is unloaded again and loaded_ stays false, so show() and
        // closeScreen() never call through a null pointer.
        library_.unload();
        return false;
    }
    loaded_ = true;
    return true;
}

LedLibrary::ShowResult LedLibrary::show(const LedLibraryText& text)
{
    if (!loaded_)
        return ShowResult::NoLibrary;
    // The result of closing is not checked; only a refused deletion stops the show.
    closeScreen_(kCardNumber);
    if (delAllProgram_(kCardNumber) == 0) {
        qCWarning(lcAux, "LED library: the screen's programs could not be deleted; nothing sent");
        return ShowResult::NotCleared;
    }
    program_ = addProgram_(kCardNumber, 0, 10);

    const QByteArray gbk = config::ToGbk(text.text);
    LedLibraryTextItem item{};
    // item.text points into gbk, which lives until show returns, past both the add and the send.
    item.text = gbk.constData();
    item.x = 0;
    item.y = 0;
    item.width = 128;
    item.height = 48;
    item.frameMode = 0;
    item.frameColour = 0;
    item.fontName = "";
    item.fontSize = text.fontSize;
    item.bold = 0;
    item.italic = 0;
    item.underline = 0;
    item.colour = 0xFFFF;
    item.horizontalAlignment = 1;
    item.verticalAlignment = 0;
    item.rowSpacing = 0;
    item.actionType = text.actionType;
    item.actionSpeed = 4;
    item.clear = 0;
    item.holdTime = 10;
    item.clearSpeed = 4;
    item.clearAction = 0;
    item.frameTime = 10;
    if (addText_(kCardNumber, &item, program_) == -1)
        return ShowResult::TextRefused;
    if (sendToScreen_(kCardNumber) == 0)
        return ShowResult::SendFailed;
    return ShowResult::Shown;
}

bool LedLibrary::closeScreen()
{
    // The && keeps the call from being made before the library is loaded.
    return loaded_ && closeScreen_(kCardNumber) != 0;
}

QString LedLibraryStatusText(LedLibrary::ShowResult result)
{
    switch (result) {
    case LedLibrary::ShowResult::TextRefused:
        return QStringLiteral("Led文本数据提交失败！");
    case LedLibrary::ShowResult::SendFailed:
        return QStringLiteral("Led数据发送失败！");
    case LedLibrary::ShowResult::Shown:
    case LedLibrary::ShowResult::NoLibrary:
    case LedLibrary::ShowResult::NotCleared:
        break;
    }
    // NotCleared gets no text because show() has already logged it.
    return {};
}

} // namespace aux
