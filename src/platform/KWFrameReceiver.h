#pragma once
// The application's end of the frame transport (KWFrameTransport.h): serves the socket of one
// name on its own QThread, maps the player's shared-memory frame at a start and copies each
// frame out at a render before acknowledging it.
//
// - A start is answered 1 only when the object exists, is ours (owner, regular, fstat size at
//   least width x height x 2), 0 < width, height <= 8192, 2 bytes per pixel, and the peer is a
//   child of this process (SO_PEERCRED); otherwise 0, and the renders and stop that follow
//   do nothing.
// - A new connection replaces the current one: a stale player's late stop is never read, so it
//   cannot end the new playback. Reports that were read before the new player connected are
//   told apart by peerPid(), the process each report comes from.
// - Reading never blocks: a peer that sends part of a message and then nothing for a second is
//   dropped, and a new player is answered meanwhile.
// - The frame object's name is unlinked when it was mapped, when a start is refused, when a peer
//   goes away without a stop (a player killed in the middle of a start), and at the end.
// - A receiver that cannot listen (socket path too long, a socket folder that is not ours) says
//   so in the log, once per run.
// - The callbacks run on the receiver's thread. Frames reach the callback as the private copy,
//   valid during the call only.

#include "platform/KWFrameTransport.h"

#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QThread;

class KWFrameReceiver {
public:
    struct Callbacks {
        std::function<void(int width, int height, int aspect)> started;
        // The packed 4:2:2 frame (width x height x 2 bytes, rows packed).
        std::function<void(const uint8_t *packed, int width, int height, uint32_t pixelFormat)> frame;
        std::function<void()> stopped;
    };

    // Creates the socket for the name (KWFrameSocketPath for this process) and starts serving.
    KWFrameReceiver(const QString &name, Callbacks callbacks);
    ~KWFrameReceiver();   // ends the thread and removes the socket

    bool isListening() const { return m_listenFd >= 0; }
    QString name() const { return m_name; }
    // The byte order to answer the next start with ('yuvs' or '2vuy').
    void setPixelFormat(uint32_t format) { m_pixelFormat.store(format); }
    uint32_t pixelFormat() const { return m_pixelFormat.load(); }

    // The process at the other end of the connection (-1 when none or not this user's). During a
    // callback: the process the report comes from.
    int64_t peerPid() const { return m_peerPid.load(); }

    // For tests: the checks a start runs, on a given peer pid.
    static bool peerIsOurChild(int64_t peerPid);

private:
    const char *listen();   // nullptr when listening, else why not
    void serve();
    void readConnection();
    void dropPeer();
    void closeConnection();
    void handleStart(int fd, int width, int height, int bytes, int aspect);
    void handleRender(int fd);
    void handleStop();
    // Nothing: full screen and staying on top are the application's matter.
    void toggleFullscreen() {}
    void ontop() {}
    void unmap();

    QString m_name;
    Callbacks m_callbacks;
    std::string m_shmName;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    int m_connectionFd = -1;
    std::atomic<int64_t> m_peerPid{-1};
    KWFrameMessage m_message;   // the message being read
    size_t m_received = 0;      // its bytes so far
    QThread *m_thread = nullptr;
    std::atomic<uint32_t> m_pixelFormat;
    const uint8_t *m_mapping = nullptr;
    size_t m_mappedSize = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_activeFormat = 0;
    std::unique_ptr<uint8_t[]> m_copy;
};

// Packed 4:2:2 ('yuvs' or '2vuy') to an RGB32 image that owns its pixels (BT.601, video range).
QImage KWPacked422ToImage(const uint8_t *packed, int width, int height, uint32_t pixelFormat);
