#pragma once
// How a clip served over HTTP asks to be turned for showing: the turn its header gives (a phone's
// upright clip is often stored on its side with the turn in its header). The player program
// ignores that header, so a player of such an address is given the turn as a filter.
//
// - Reads the container's header only (libavformat, no frame is decoded): for an MP4 with its
//   index first this is one request's first bytes.
// - Only http and https are opened, also for whatever the container points to.
// - Blocks while it reads: call it on a worker thread. It gives up, with no turn, once the
//   `cancelled` flag is raised or the time bound has passed, whichever comes first.

#include <QtCore/QString>

#include <atomic>

// The longest a probe may take before it gives up.
inline constexpr int kKWStreamTurnProbeMs = 15000;

// The clockwise turn in degrees (0, 90, 180 or 270) the stream's first video asks for; 0 when it
// asks for none, for an odd angle, or when the header cannot be read.
int KWProbeStreamTurn(const QString &address, const std::atomic<bool> *cancelled = nullptr,
                      int timeoutMs = kKWStreamTurnProbeMs);
