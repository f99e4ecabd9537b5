#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Running lanesim from the build tree in the serial-device tests.
namespace lanesimtest {

inline const QString kLanesim = QStringLiteral(KESTRAN_BINARY_DIR "/apps/lanesim/lanesim");

// Starts lanesim with the arguments (the first is the subcommand) and waits for its "serving on" line.
bool StartServing(QProcess& process, const QStringList& arguments);
// Stops it with SIGTERM; its exit status, -1 when it crashed.
int Terminate(QProcess& process);

} // namespace lanesimtest
