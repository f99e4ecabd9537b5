#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Running lanesim from the build tree in the tests of its subcommands.
namespace lanesimtest {

inline const QString kLanesim = QStringLiteral(KESTRAN_BINARY_DIR "/apps/lanesim/lanesim");

// Starts lanesim with the arguments (the first is the subcommand) and waits for its first line: true
// when it holds `ready`, by default "lanesim <subcommand>: serving on".
bool StartServing(QProcess& process, const QStringList& arguments, const QByteArray& ready = {});
// Stops it with SIGTERM; its exit status, -1 when it crashed.
int Terminate(QProcess& process);

} // namespace lanesimtest
