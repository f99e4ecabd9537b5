#pragma once

#include <QLoggingCategory>

// Binding, refused senders, commands run or ignored (unknown codes only at debug level).
Q_DECLARE_LOGGING_CATEGORY(lcRemote)
// Every datagram in hex, both ways: ten status lines a second, so off unless asked for with
// QT_LOGGING_RULES="kestran.remote.datagrams.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcRemoteDatagrams)
