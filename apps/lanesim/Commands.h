#pragma once

#include <QStringList>

// The subcommands of lanesim. Each takes its own arguments (without the subcommand name) and returns
// the process exit status.
int RecordCommand(const QStringList& arguments);
