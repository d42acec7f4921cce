#pragma once
// The pure side of the encoder core: how a DVD builder's MEncoder-style vector becomes the
// programs this machine runs, how mencoder's output lines are read, and how the end of a step
// is judged. No process is started here.
//
// The builders' vectors are kept as they are written; what Debian's mencoder lacks or refuses is
// mended here, never in the builders:
// - slot 0 ("encoder") becomes the mencoder program;
// - "-aid" carries the track's position in the title; mencoder wants its stream id
//   (AC-3 128+n, DTS 136+n, LPCM 160+n, MPEG audio n), read from the title's structure;
// - "dvdnav://N" follows the disc's navigation past the title's end (or forever): without an
//   "-endpos" the run is bounded by the title's length minus the start;
// - "-oac faac", and "-oac lavc" with AAC or AC-3, cannot encode here: mencoder writes PCM into
//   a temporary AVI, then ffmpeg encodes the audio into the container asked for (the first of
//   two passes writes nowhere and skips that step); MP2 through lavc becomes "-oac twolame";
// - lavc's "mv0" and "cbp" flags are refused: they become "o=mpv_flags=+mv0+cbp_rd";
// - "-srate"/"-channels" values that are not positive numbers ("keep origin", 0) and a
//   "lavcresample" without a number are parse errors: they are left out;
// - a merge of MP4-family parts (lavf ipod, mov, mp4, psp, 3gp, 3g2 with "-ovc copy") is
//   joined by ffmpeg's concat demuxer, stream for stream; so is a merge of copied program-stream,
//   AVI, ASF and FLV parts; each part is first cut to the length of its picture (mencoder's sound
//   runs on past a title's last frame);
// - mencoder's program-stream muxer ("-of mpeg") loses pictures and sound: mencoder writes an
//   AVI, and ffmpeg writes the program stream from it;
// - a copied LPCM track, which mencoder cannot copy, is written as PCM into an AVI, and as LPCM
//   into a program stream;
// - a DVD title's sound that is decoded is read with "-ac a52,": at real DVD rates mencoder's
//   default AC-3 decoder keeps a fraction of a second of the track;
// - an AC-3 track copied from "dvd://N" starts with what mencoder read of it while probing: the
//   track is taken out, cut to start at the title's first frame and joined with the picture again.
// - a DVD title whose sound is decoded is read frame by frame ("-mc 0 -noskip"): mencoder would
//   drop pictures to follow its sound; where the chosen track starts after the title's first
//   picture, the title is read with libavformat ("-demuxer lavf", whose track numbers are the
//   order of the streams' first packets), since mencoder's own reader finds no sound that starts
//   late, and the sound is given silence before it ("-af ...,delay=") for that lead;
// - a title converted as a part of a merge gets silence after a sound track that ends before its
//   picture, to the picture's end: a join lays the parts' sound end to end.

#include "platform/KWProcessRunner.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

// ---- Locating mencoder ----

inline constexpr char kKWMEncoderEnvironmentVariable[] = "VELMORA_MENCODER";
// VELMORA_MENCODER when set (null when it is not an executable), else "mencoder" on PATH; null
// when there is none.
QString KWMEncoderPath();

// ---- The vector as options ----

// One argument of a vector after slot 0: a source (an argument that is neither an option nor
// an option's value) or an option with its value, in the order written.
struct KWMEncoderArgument {
    QByteArray name;          // "-oac"; for a source, the source itself
    QByteArray value;         // the option's value, if it takes one
    bool isSource = false;
    bool hasValue = false;
};

class KWMEncoderCommandLine {
public:
    // Reads the arguments after slot 0. Options take one value except the known flags
    // ("-nosound", "-forcedsubsonly", ...).
    static KWMEncoderCommandLine parse(const QList<QByteArray> &arguments);
    QList<QByteArray> arguments() const;

    QList<QByteArray> sources() const;
    bool has(const QByteArray &option) const;
    // The value of the last occurrence; null when absent.
    QByteArray value(const QByteArray &option) const;
    // Sets the value of every occurrence; appends the option when it is absent.
    void setValue(const QByteArray &option, const QByteArray &value);
    void append(const QByteArray &option, const QByteArray &value);
    // Appends an option that takes no value ("-nosound").
    void appendFlag(const QByteArray &option);
    void remove(const QByteArray &option);
    void replaceSources(const QList<QByteArray> &sources);

private:
    QList<KWMEncoderArgument> m_arguments;
};

// "a=b:c:d=e" as (key, value) pairs in order; a key without "=" has a null value.
using KWMEncoderSubOptions = QList<QPair<QByteArray, QByteArray>>;
KWMEncoderSubOptions KWMEncoderParseSubOptions(const QByteArray &text);
QByteArray KWMEncoderJoinSubOptions(const KWMEncoderSubOptions &options);
// The value of the first key; null when absent.
QByteArray KWMEncoderSubOption(const KWMEncoderSubOptions &options, const QByteArray &key);

// ---- DVD source ----

struct KWMEncoderDVDSource {
    QByteArray device;   // the "-dvd-device" value
    int title = 0;       // from 1
    bool navigation = false;   // dvdnav://
};
// The DVD title of a vector whose first source is "dvd://N" or "dvdnav://N"; nullopt otherwise.
std::optional<KWMEncoderDVDSource> KWMEncoderDVDSourceOf(const KWMEncoderCommandLine &line);

// What the run needs to know about a DVD title.
struct KWMEncoderTitleInfo {
    double lengthSeconds = 0;     // 0 when unknown
    QList<int> audioStreamIds;    // mencoder's stream id of each audio track, by position
    QByteArray aspect;            // the display shape, "16:9" or "4:3"; empty when unknown
    int width = 0;                // the stored frame; 0 when unknown
    int height = 0;
    double frameRate = 0;         // 25 or 29.97; 0 when unknown
    // The three-letter (ISO 639-2) code of each audio track's language, by position; null where
    // the disc gives none. The ffmpeg step that writes a title's sound into its container tags it.
    QList<QByteArray> audioLanguages;
    // Seconds from the title's first picture to the first sound of each audio track, by position
    // (0 where the track does not show in the title's first blocks); empty when they cannot be read.
    QList<double> audioLeads;
    // The audio tracks (mencoder's stream ids) and subpicture streams (numbers from 0) in the order
    // their first packets come in the title: how mencoder's libavformat reader numbers them.
    QList<int> audioStreamsInFileOrder;
    QList<int> subpicturesInFileOrder;
    // Seconds from the title's first picture packet's decoding stamp to its first picture shown (a
    // picture copied into an AVI is given its time stamps again from that packet on); 0 when unknown.
    double pictureDelay = 0;
};

// The lowest H.264 level (10 x the level number: 30 is 3.0) whose frame size and macroblock rate
// hold a picture of width x height at the rate; 0 when none of the table does.
int KWMEncoderH264Level(int width, int height, double frameRate);
// The level an H.264 vector written with writtenLevel is given for a picture of that size at that
// rate: the lowest that holds it, never below the written one (which stays when the size is
// invalid, the rate unknown or no level holds it). The DVD road and the file builders both use it.
int KWH264LevelForPicture(int writtenLevel, QSize size, double frameRate);
// The picture size the "-vf" chain gives a source of width x height shown at the display aspect
// (width / height of the viewed picture): crop, scale (-2 for a side that keeps the shape),
// expand and quarter turns. An invalid size when a step cannot be followed. resolvedChain, when
// given, receives the chain with each -2 side of "scale=" written as the even number computed.
QSize KWMEncoderChainOutputSize(const QByteArray &chain, QSize source, double displayAspect,
                                QByteArray *resolvedChain = nullptr);

// ---- The plan of a run ----

// AC3Trim runs in this process: arguments are the raw AC-3 track read and the one written
// (KWMEncoderTrimProbedAC3).
enum class KWMEncoderProgram { MEncoder, FFmpeg, AC3Trim };

struct KWMEncoderStep {
    KWMEncoderProgram program = KWMEncoderProgram::MEncoder;
    QList<QByteArray> arguments;   // after the program
    QByteArray output;             // must exist and not be empty afterwards; empty: nothing to check
    bool expectsAudio = false;     // mencoder must report an "Audio stream:" summary
    bool joinsParts = false;       // the concat join itself, whose progress tells the parts apart
    // Not empty: the step gives its sound silence to the end of this file's picture, whose length
    // is read when the step starts (KWMEncoderPadSoundArguments).
    QByteArray soundToPictureOf;
};

// The arguments of a step that pads its sound ("-af ...apad -shortest") once the picture's length
// is known: "apad=whole_dur=S,atrim=end=S" without "-shortest", which ends the sound early where
// the picture's packets are read ahead of the sound's (1.6 s short in an ASF part). Unchanged when
// the length is not positive.
QList<QByteArray> KWMEncoderPadSoundArguments(const QList<QByteArray> &arguments, double pictureSeconds);

enum class KWMEncoderRoute {
    MEncoder,            // one mencoder step
    MEncoderThenFFmpeg,  // a temporary AVI, then ffmpeg encodes the audio or writes the program stream
    FFmpegConcat,        // ffmpeg's concat demuxer joins the parts
    MEncoderThenAC3Trim, // the copied AC-3 track is cut to the title's first frame, then re-joined
};

struct KWMEncoderPlan {
    KWMEncoderRoute route = KWMEncoderRoute::MEncoder;
    QList<KWMEncoderStep> steps;
    QList<QByteArray> parts;       // FFmpegConcat: the parts given, absolute, in order
    QList<double> partSeconds;     // FFmpegConcat: each part's length once cut to its picture; 0: uncut
    QByteArray concatList;         // FFmpegConcat: the list file's text
    QByteArray concatListPath;
    QByteArray intermediatePath;   // MEncoderThenFFmpeg: the temporary AVI
    double seconds = 0;            // what the run converts, for the percent; 0 when unknown
    // Seconds the title's sound starts after its first picture (negative: before it), laid by the
    // ffmpeg step that writes the sound again; mencoder writes the track from its first sample.
    double soundLead = 0;
    QStringList changes;           // what the adapter changed, one phrase each, for the log
    QString refusal;               // not null: the vector cannot run here (the reason)
};

// A sound track as ffmpeg writes it again (a silent one in its place included).
struct KWMEncoderSoundFormat {
    QByteArray encoder;   // ffmpeg's encoder name
    int sampleRate = 0;   // 0: unknown
    int channels = 0;     // 0: unknown
    qint64 bitRate = 0;   // bit/s; 0: the encoder's own
};

struct KWMEncoderPlanContext {
    QString workFolder;   // private folder of this run: the temporary AVI, the concat list
    // The title's structure (device, title number from 1); nullopt when it cannot be read.
    std::function<std::optional<KWMEncoderTitleInfo>(const QByteArray &device, int title)> titleInfo;
    // The seconds of a part file's picture, from the file's start to the video stream's end; 0
    // when it cannot be read (the part is then joined as it is).
    std::function<double(const QByteArray &path)> partVideoSeconds;
    // The first sound track of a part file (its encoder, rate, channels, bit rate); nullopt when
    // the part has none or it cannot be read. A join gives a part without sound a silent track
    // like the first part's that has one.
    std::function<std::optional<KWMEncoderSoundFormat>(const QByteArray &path)> partSoundFormat;
    // Whether the title (device, number from 1) holds any packet of the audio stream (mencoder's
    // stream id: AC-3 128 + n, DTS 136 + n, LPCM 160 + n, MPEG audio n); true when it cannot be
    // told. A title may list a track its title set declares without carrying any of its sound.
    std::function<bool(const QByteArray &device, int title, int streamId)> titleHoldsSound;
    // The output is a part of a merge: its sound is given silence to the end of its picture, so
    // that a sound track that ends early leaves no gap for the next part's sound to move into.
    bool soundToPictureEnd = false;
};

// The plan for the arguments after slot 0. duration: the record's duration (seconds; 0 = the
// whole source).
KWMEncoderPlan KWMEncoderMakePlan(const QList<QByteArray> &arguments, int duration,
                                  const KWMEncoderPlanContext &context);

// ---- A copied AC-3 track ----

// The byte size of the AC-3 frame whose header starts at data (at least 6 bytes readable); 0 when
// it is not the start of an AC-3 frame (sync word, sample-rate and frame-size codes, bsid <= 10).
qsizetype KWAC3FrameSize(const char *data, qsizetype available);

// mencoder's copy of a DVD title's AC-3 track begins with the rest of the first packet it read
// while probing (the title's frames from the second on, the last one cut) and then the whole
// track from its first frame. The size of that prefix: the offset of the track's first frame,
// found as the frame that ends where the data's own first frame appears again and after which
// every whole frame of the prefix repeats. 0 when the data does not show that pattern.
qsizetype KWMEncoderProbedAC3Prefix(const QByteArray &track);

// The offset of the first AC-3 frame followed by another one (or by the end of the data): where
// a copy that begins inside a frame (after a seek) has its first whole frame. 0 when none is
// found near the start.
qsizetype KWAC3FirstWholeFrame(const QByteArray &track);

struct KWAC3Trim {
    qsizetype prefix = 0;      // bytes dropped before the track's first (whole) frame
    qsizetype tail = 0;        // bytes of an incomplete last frame dropped
    qsizetype written = 0;
};
// Writes the track from input to output without the probed prefix (or, where there is none,
// without the bytes before its first whole frame) and without an incomplete last frame. nullopt
// (reason set) when a file cannot be read or written.
std::optional<KWAC3Trim> KWMEncoderTrimProbedAC3(const QString &input, const QString &output, QString *reason);

// The container ffmpeg writes for a vector's "-of" choice when the audio is encoded by ffmpeg.
// Empty when there is none.
QByteArray KWMEncoderFFmpegFormat(const KWMEncoderCommandLine &line);

// ---- mencoder's output ----

enum class KWMEncoderLineKind {
    Other,
    Status,          // "Pos:  19.9s    601f (100%)  0.00fps Trem: ..."
    FormatDetected,  // "MPEG-PS file format detected.": one per input file
    VideoSummary,    // "Video stream: ... secs ... frames", written when the file is closed
    AudioSummary,    // "Audio stream: ... secs"
};
KWMEncoderLineKind KWMEncoderClassifyLine(const QByteArray &line);

// A status line's fields. A field counts only when it was read up to its own end mark ('s',
// 'f', "%)", "fps"), so a line cut short never gives a shortened number; -1 where a field was
// not read.
struct KWMEncoderStatus {
    double position = -1;   // seconds written
    qint64 frames = -1;
    int percent = -1;       // mencoder's own figure: of the whole input, not of the run
    double fps = -1;
};
// nullopt when the line is not a status line or not even its position could be read.
std::optional<KWMEncoderStatus> KWMEncoderParseStatusLine(const QByteArray &line);

// Percent of the run: position against the seconds the run converts, else mencoder's own
// figure (merges, whose figure restarts with every part); clamped to 0..100; -1 when neither.
int KWMEncoderPercent(const KWMEncoderStatus &status, double seconds);

// ---- The end of a step ----

enum class KWMEncoderEnd { Succeeded, Stopped, Failed };

struct KWMEncoderStepFacts {
    KWProcessResult result;
    bool isMEncoder = true;
    bool sawVideoSummary = false;
    bool sawAudioSummary = false;
    bool expectsAudio = false;
};
// Stopped by the user first; then the runner's outcome (crash, exit code, missing or empty
// output); then, for mencoder, which exits 0 after many failures, its closing summary. reason
// receives a phrase for the log when the step failed.
KWMEncoderEnd KWMEncoderJudgeStep(const KWMEncoderStepFacts &facts, QString *reason);
