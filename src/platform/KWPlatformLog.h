#pragma once
// How platform code reports to the run's log without depending on it.
//
// The layers depend in one direction: Utilities/ (the log, the shared functions) sits above
// platform/ and uses its bundle, notification centre, user defaults, property lists, image store
// and platform actions; nothing in platform/ includes a Utilities/ header. Platform code
// therefore answers through return values and error texts, and the few things it has to say on
// its own (a library that cannot be loaded, a desktop request that has nowhere to go) go through
// this sink, which the log installs as the process starts (Utilities/KWLog.cpp). Until a sink
// is installed, or in a program without the log, the text goes to standard error.

#include <QtCore/QString>

using KWPlatformLogSink = void (*)(const QString &message);

// Installs the sink (null: standard error again) and returns the one it replaces, so that a
// caller that listens for a while can put the log's own sink back. Any thread.
KWPlatformLogSink KWSetPlatformLogSink(KWPlatformLogSink sink);
// One entry through the installed sink. Any thread.
void KWPlatformLog(const QString &message);
