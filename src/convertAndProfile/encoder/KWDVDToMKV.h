#pragma once
// Our MKV backup library: one DVD title into a Matroska file.
//
// libdvdread reads the title's cells (angle 1) and a feeder thread writes their blocks, as one
// MPEG program stream, into a FIFO in the conversion's private run folder; ffmpeg reads it,
// encodes the video as the command line asks, copies the audio where Matroska takes it (else
// AAC) and the subpictures, and takes the chapters from the title's IFO through an ffmetadata
// file in the same folder. ffmpeg's "-progress" blocks become status reports.
//
// The command line (slot 0 a program name, then):
//   -i SOURCE        the DVD: a folder holding VIDEO_TS, the VIDEO_TS folder, an image, a device
//   -t N             the title, from 1
//   -o OUTPUT        the Matroska file (not overwritten when it exists)
//   -f mkv           the container (only Matroska)
//   -m               chapters from the title's IFO
//   -e ENCODER       ffmpeg4 (MPEG-4), ffmpeg2 (MPEG-2), x264 (H.264) or copy
//   -b KBITS         video bitrate in kbit/s; anything else gives a constant quality
//   -E copy[:aac]    audio: copied (Matroska takes AC-3, DTS, MPEG audio), else AAC; or aac
//   -a 1,2,...       audio tracks by number (from 1, as the title lists its available streams)
//   -s 1,2,...       subpicture tracks by number; numbers past the disc's tracks are left out
//   --start SECONDS  where in the title the backup begins
//   --part-frame WxH --part-aspect W:H --part-rate R --part-audio C1,C2,...
//                    a part of merged titles (all four together): the picture fitted by its
//                    shown shape into the frame (padded), shown at the aspect, at the constant
//                    rate; exactly one audio stream per channel count given, the n-th chosen
//                    track where the title's blocks carry it, else silence, each as AC-3 at
//                    48 kHz with that many channels, at the track's bit rate (else 448 kbit/s),
//                    and as long as the part ("none": no audio);
//                    the subpictures after them. Every part of a merge so has the same streams,
//                    and the parts are joined without a new encode.
// The limit of appMain bounds the length backed up (0: to the title's end).
//
// Subpicture streams that first appear after the stream's first two minutes are not seen when
// ffmpeg examines the stream and are left out.

#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "platform/KWDVDTitleReader.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct KWDVDToMKVJob {
    QString input;
    int title = 0;
    QString output;
    bool chapters = false;
    QString videoEncoder = QStringLiteral("mpeg4");   // an ffmpeg encoder name, or "copy"
    int videoBitrate = 0;                             // kbit/s; 0: constant quality
    bool audioCopy = true;                            // copy where Matroska takes the codec
    QString audioEncoder = QStringLiteral("aac");     // for the other tracks
    QList<int> audioTracks;
    QList<int> subtitleTracks;
    int startSeconds = 0;
    // A part of merged titles (the --part- options); the rest are its frame, aspect, rate and
    // audio streams' channel counts.
    bool mergePart = false;
    int partWidth = 0;
    int partHeight = 0;
    double partAspect = 0;        // shown width over height
    QString partAspectText;       // "16/9", as given
    QString partRate;             // "25", "30000/1001"
    QList<int> partAudioChannels;
};

// Reads the command line after slot 0. False with a reason for an unknown option, an option
// without its value, a value it cannot use, or a missing -i, -t or -o.
bool KWDVDToMKVParseArguments(const QStringList &arguments, KWDVDToMKVJob *job, QString *error);

// The part of the title that the job backs up.
struct KWDVDToMKVWindow {
    int firstCell = 0;           // the cells fed: firstCell .. lastCell
    int lastCell = 0;
    double feedStartSeconds = 0; // where in the title the fed stream begins (firstCell's start)
    double skipSeconds = 0;      // what ffmpeg drops from the fed stream's beginning
    double jobSeconds = 0;       // the length backed up
    bool bounded = false;        // the limit ends the job before the title's end
};
// From the start second to the title's end, or for `limit` seconds when limit is above 0;
// nullopt when the start is at or past the title's end or the title has no cells.
std::optional<KWDVDToMKVWindow> KWDVDToMKVWindowFor(const KWDVDTitleLayout &layout, int startSeconds, int limit);

// The ffmetadata text of the title's chapters, times counted from the fed stream's beginning
// (ffmpeg moves and cuts them to the backed-up part); empty without chapters.
QByteArray KWDVDToMKVChapterMetadata(const KWDVDTitleLayout &layout, const KWDVDToMKVWindow &window);

// ffmpeg's arguments after the program: the fed stream at inputPath, the chapters at
// chaptersPath (none when empty), progress blocks on standard output. For a merge part,
// soundPresent tells for each chosen audio track whether the title's blocks carry it (a title may
// list a track it does not hold); a track not named there counts as carried. soundKilobits gives
// each chosen track's bit rate where it is known (0 or not named: unknown): a part's sound is
// encoded at its track's rate, else at kKWDVDToMKVPartKilobits, the rate of a disc's AC-3.
QStringList KWDVDToMKVFFmpegArguments(const KWDVDToMKVJob &job, const KWDVDTitleLayout &layout,
                                      const KWDVDToMKVWindow &window, const QString &inputPath,
                                      const QString &chaptersPath, const QList<bool> &soundPresent = {},
                                      const QList<int> &soundKilobits = {});
inline constexpr int kKWDVDToMKVPartKilobits = 448;

// ISO 639-2 (bibliographic) code for a disc's ISO 639-1 code; null when unknown.
QString KWDVDToMKVLanguageCode(const std::string &discCode);

// ---- The library's functions (KWDVD2MKVLibrary) ----

void KWDVDToMKVSetInfoCallback(KWDVD2MKVInfoFunction callback);
// Runs one backup to its end: 0 done, kKWDVDBackupStopped, kKWDVDBackupFailed. Reports its
// status once when the job is set up (progress 0, with the job's length) and then with every
// ffmpeg progress block, from the calling thread.
int KWDVDToMKVMain(int argc, char **argv, int32_t limit);
// Stops the running job (ffmpeg finishes its file and ends); nothing when no job runs. Never
// waits.
void KWDVDToMKVStopJob(int32_t);
