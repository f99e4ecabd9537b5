/*
 * Defines both remote categories; their debug messages stay off unless enabled.
 */
#include "remote/Log.h"

Q_LOGGING_CATEGORY(lcRemote, "kestran.remote", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRemoteDatagrams, "kestran.remote.datagrams", QtInfoMsg)
