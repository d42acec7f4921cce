#pragma once
// How a clip served over HTTP asks to be shown: the turn its header gives (a phone's upright clip
// is often stored on its side with the turn in its header), and the shape of its pixels (a DVD
// rip's 720 x 576 frame shown at 16:9 has pixels 64:45 wide). The player program ignores the
// turn, so a player of such an address is given the turn as a filter; the preview widens or
// narrows the frames it gets to their shown shape.
//
// - Reads the container's header (libavformat): for an MP4 with its index first this is one
//   request's first bytes. A container whose header does not tell the pixels' shape (MPEG
//   program and transport streams, DV) is read on until the first picture's parameters are known,
//   at most kKWStreamShapeProbeBytes; still no frame is decoded where the stream's parameters
//   tell the shape.
// - Only http and https are opened, also for whatever the container points to.
// - Blocks while it reads: call it on a worker thread. It gives up, with no turn, once the
//   `cancelled` flag is raised or the time bound has passed, whichever comes first.

#include <QtCore/QString>

#include <atomic>

// The longest a probe may take before it gives up.
inline constexpr int kKWStreamTurnProbeMs = 15000;
// The most a probe reads past the header for the pixels' shape.
inline constexpr int kKWStreamShapeProbeBytes = 2 * 1024 * 1024;

struct KWStreamShape {
    // The clockwise turn in degrees (0, 90, 180 or 270) the stream's first video asks for; 0 when
    // it asks for none or for an odd angle.
    int clockwiseTurn = 0;
    // The stored pixel's width over its height (its sample aspect); 1 when the stream does not
    // say.
    double pixelAspect = 1;
};

// The shape of the stream's first video; the defaults when the stream cannot be read.
KWStreamShape KWProbeStreamShape(const QString &address, const std::atomic<bool> *cancelled = nullptr,
                                 int timeoutMs = kKWStreamTurnProbeMs);
