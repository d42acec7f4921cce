#pragma once
// Opening a local media file with libavformat, as the media information and the readers of
// finished outputs do.

#include <QtCore/QByteArray>

struct AVFormatContext;
struct AVInputFormat;

// The regular file at the local path (in the file system's encoding) opened for reading, its
// streams found; null when it is no regular file (a FIFO would block, a folder or a device is no
// media), cannot be opened as media (as the given input format, when one is given) or its
// streams cannot be read. Only the file protocol is allowed, so that a playlist inside a file
// cannot make the demuxer reach the network, and a relative name with a colon is not taken for a
// protocol. The library's own log is silenced. The caller closes it with avformat_close_input.
AVFormatContext *KWOpenMediaFile(const QByteArray &path, const AVInputFormat *format = nullptr);
