#pragma once
// The player program's text protocol, as plain functions: what one output line means, the
// launch vectors of the preview players and the command texts they send.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct KWPlayerLine {
    enum Kind { Ignored, Position, Paused, Length, VideoWidth, VideoHeight, Starting, TimePosition, StreamStart };
    Kind kind = Ignored;
    double value = 0;   // Position: seconds (0 when the line holds no video time); Length,
                        // VideoWidth, VideoHeight, TimePosition (the answer to the time
                        // query), StreamStart (the source's first time stamp; a line without a
                        // number is ignored): the number after "="

    bool operator==(const KWPlayerLine &other) const { return kind == other.kind && value == other.value; }
};

// One line as the process runner hands it over (split at LF, CR and CR LF): decoded as UTF-8,
// split further at VT, FF, U+0085 and the line and paragraph separators, each piece read as a
// record. A leading "[ZARoruve]:" is cut; blank pieces are left out. Status lines end with
// ESC [ J: the status pattern is matched as a prefix.
QList<KWPlayerLine> KWParsePlayerOutput(const QByteArray &line);
// One piece, already split.
KWPlayerLine KWParsePlayerLine(const QString &line);

// A status line read with the status pattern (matched as a prefix): its video time (0 without
// one) and its last field, the cache fill in percent (-1 when the line has none).
struct KWPlayerStatus {
    double videoTime = 0;
    int cacheFill = -1;
};
KWPlayerStatus KWParseStatusLine(const QString &line);

// The player's times (its status lines, the answer to the time query) are the source's time
// stamps, which a TV recording starts hours from 0: a position counted from the stream's start
// (the reported start, 0 while none was reported), never below 0. An absolute seek ("seek N 2")
// and "-ss N" already count from the start.
double KWPositionFromStreamStart(double reported, double streamStart);

// The player plays a frame as it is stored: this filter turns it by the clockwise degrees (90,
// 180, 270) a clip's header asks for, so it is shown upright; empty for no turn. It stands first
// in the one filter chain, before filters whose sizes are the shown picture's. The player still
// reports the stored frame's size (ID_VIDEO_WIDTH, ID_VIDEO_HEIGHT) after it.
QString KWPlayerTurnFilter(int clockwiseDegrees);

// The fixed arguments of the main preview after the item's own ones. The player takes one "-vf"
// (a second one replaces the first): filters among the item's arguments are joined with the
// preview's own into one chain, the item's first.
inline const QString kZQMPlayerBufferName = QStringLiteral("ZQMPlayerBufferName");
QStringList KWMainPreviewArguments(const QStringList &itemArguments, double volume);
// The editor's: scaled to the preview size (after the item's filters, in the one chain), from the
// trim start, looping, at half volume. A start that rounds to 0 s gives no "-ss" at all.
QStringList KWEditorPreviewArguments(const QStringList &itemArguments, double scaleWidth, double scaleHeight,
                                     double leftTime, const QString &bufferName);
// "EDIT_VIDEO_BUFFER_NAME_1->N".
QString KWEditorBufferName(int counter);
// The online preview's: the fixed arguments, the cache, the volume, then the item's arguments
// (the stream address last); filters among the item's arguments go first in the one chain.
QStringList KWOnlinePreviewArguments(const QStringList &itemArguments, const QString &bufferName, double cacheMiB,
                                     double volume);
// "-cache" and the size in KiB (rounded up) for a cache above 0 MiB; nothing otherwise.
QStringList KWOnlineCacheArguments(double cacheMiB);
// "ONLINE_VIDEO_BUFFER_NAME<->N".
QString KWOnlineBufferName(int counter);

// Commands (each ends with a line feed).
QByteArray KWSeekCommand(double seconds, int type, bool thenPause = false);
QByteArray KWVolumeCommand(double volume, bool thenPause = false);
// Asks for the playing time; the answer ("ANS_TIME_POSITION=") comes after every command sent
// before it has taken effect, so after a seek it tells where the seek landed.
inline const QByteArray kKWTimePositionQuery = "get_time_pos\n";
// The main preview's volume step: the mute flag, then the volume when not muted.
QByteArray KWVolumeStepCommands(bool mute, double volume);
// 5 up to at most 100, 5 down to at least 0, and a set value (below 0 becomes 0, no upper clamp).
double KWLouderVolume(double volume);
double KWLowerVolume(double volume);
double KWClampedVolume(double volume);

// "%.Nf" as C's printf formats it (Qt rounds halves differently).
QString KWFormatFixed(double value, int decimals);
