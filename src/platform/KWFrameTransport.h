#pragma once
// The frame transport between the player wrapper (Contents/bin/ZARoruve) and the application.
//
// Plain C++ without Qt: the wrapper compiles this file too.
//
// - One POSIX shared-memory object holds one frame: width x height x 2 bytes of packed 4:2:2
//   Y'CbCr, rows packed, in the byte order the application asked for ('yuvs': Y0 Cb Y1 Cr,
//   '2vuy': Cb Y0 Cr Y1). The wrapper creates it (mode 0600); the application maps it read-only
//   and unlinks the name once mapped.
// - A local stream socket stands for the connection. The wrapper connects and sends fixed-size
//   messages; the application answers a start with KWFrameStartReply and a render with one
//   acknowledgement byte once it has copied the frame, so the one buffer is never overwritten
//   while it is copied.
// - Names are per user and application process: the object is "/velmora-UID-PID-NAME" ("/" in
//   NAME replaced by "_"), the socket lives in a 0700 folder of the user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

inline constexpr uint32_t KWFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}
inline constexpr uint32_t kKWPixelFormatYUVS = KWFourCC('y', 'u', 'v', 's');
inline constexpr uint32_t kKWPixelFormat2VUY = KWFourCC('2', 'v', 'u', 'y');

inline constexpr int kKWFrameMaxSide = 8192;

// ToggleFullscreen and Ontop are accepted and change nothing: full screen and staying on top are
// the application's matter.
enum class KWFrameMessageType : uint32_t { Start = 1, Render = 2, Stop = 3, ToggleFullscreen = 4, Ontop = 5 };

struct KWFrameMessage {
    uint32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    int32_t aspect = 0;   // display aspect x 100
};

struct KWFrameStartReply {
    int32_t accepted = 0;   // 1 when the frame buffer is mapped
    uint32_t pixelFormat = kKWPixelFormatYUVS;
};

// "/velmora-UID-PID-NAME", "/" in NAME replaced by "_".
std::string KWFrameSharedMemoryName(uid_t uid, pid_t applicationPid, const std::string &name);
// The user's 0700 folder for the sockets: $TMPDIR (else /tmp) joined with "velmora-UID"; when a
// socket path there would not fit a socket address, "/tmp/velmora-UID-HASH" instead, HASH naming
// that $TMPDIR.
std::string KWFrameSocketFolder(uid_t uid);
// The socket of one name, inside that folder; short enough for a socket address whatever NAME is.
std::string KWFrameSocketPath(uid_t uid, pid_t applicationPid, const std::string &name);
// Creates the socket folder when missing; true when it exists, is ours and has mode 0700.
bool KWFrameEnsureSocketFolder(uid_t uid);

// Removes the frame objects (/dev/shm) and sockets that processes of this user left behind when
// they died without cleaning up: the names carry the application's process id, and only names
// whose process no longer exists are removed. Run at launch. Answers how many were removed.
int KWFrameRemoveLeftovers(uid_t uid);

// A frame of width x height (both even-rounded by the caller's data) is valid when
// 0 < width, height <= kKWFrameMaxSide and bytesPerPixel is 2.
bool KWFrameSizeAcceptable(int width, int height, int bytesPerPixel);
// Bytes of one packed 4:2:2 frame, in size_t arithmetic.
inline size_t KWFramePackedBytes(int width, int height) { return size_t(width) * size_t(height) * 2; }

// I420 (planes Y, U, V; chroma rows and columns halved, rounded up) to packed 4:2:2 in the
// format asked ('yuvs' or '2vuy'). Chroma rows are repeated for the two luma rows they cover.
// An odd width repeats the last chroma sample for the last pixel.
void KWConvertI420ToPacked422(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                              uint32_t pixelFormat, uint8_t *out);

// The yuv4mpeg stream header ("YUV4MPEG2 W640 H480 F25:1 A10:11 ..."), which comes from the
// decoder and is not trusted: the number after " W" or " H" (0 when absent, not a number or out
// of int range), and the display aspect x 100 from the size and the pixel aspect "An:d" (1:1 when
// absent or not positive), computed in 64-bit floating point and clamped to
// 1..kKWFrameMaxSide x 100 (0 when a side is not positive).
int KWY4MHeaderNumber(const std::string &header, char letter);
int KWY4MHeaderAspect(const std::string &header, int width, int height);

// True when fd is open and a FIFO (the frame pipe the player writes to).
bool KWFrameFdIsPipe(int fd);

// Argument vector of the player program as the wrapper runs it, from the vector it was given.
struct KWPlayerArguments {
    std::vector<std::string> arguments;   // for mplayer, without the program name
    std::string bufferName;               // from -vo corevideo...:buffer_name="NAME"; empty if none
    bool framesToPipe = false;            // the video output was rewritten to the frame pipe (fd 3)
};
// - "-noconfig all -nolirc -noautosub -noembeddedfonts -nosub" first (no subtitle but the one a
//   later "-sid" or "-sub" asks for);
// - "-vo corevideo[:shared_buffer]:buffer_name=\"N\"" becomes "-vo yuv4mpeg:file=/dev/fd/3";
// - "-ao coreaudio" becomes "-ao AUDIO" (AUDIO: "pulse,alsa," unless the caller gives another),
//   and a vector without "-ao" gets "-ao AUDIO" after those three;
// - repeated "-vf" are merged, in order, into one "-vf" at the place of the first;
// - in a vector with "-ss" or "-loop", a "dvdnav://N" source becomes "dvd://N" (mplayer's
//   navigated DVD reader starves the video after a start position and loops through the disc's
//   navigation);
// - every other argument is kept as it is.
KWPlayerArguments KWRewritePlayerArguments(const std::vector<std::string> &given,
                                           const std::string &audioOutput = "pulse,alsa,");

// How long the player program gives mplayer to end after passing on a SIGTERM before it sends
// SIGKILL. mplayer ends its network-cache child only when it ends on its own, and took up to
// 1.6 s under load: a SIGKILL would leave the child running.
inline constexpr unsigned kKWPlayerStopGraceSeconds = 5;
