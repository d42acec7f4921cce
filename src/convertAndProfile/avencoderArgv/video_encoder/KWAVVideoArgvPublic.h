#pragma once
// What every file conversion builder of the av encoder shares:
//   - the helpers: output path, UTF-8 copy of a subtitle file, stream specifiers, the volume
//     filter and the subtitle stage;
//   - the video filter chain (the "-filter_complex" text of an item's edits);
//   - the escaping of text that enters the filter-graph language;
//   - the video builder road: the fixed sequence of steps from the group hand-off to the
//     returned record, driven by each builder with its own choices (KWVideoArgvRoad).
//
// A builder family is then a road description plus the few steps that are its own, e.g.
//
//     static void mpeg4Codec(KWVideoArgvPass &pass) { pass.appendPairs(kMPEG4Options); }
//     static const KWVideoArgvRoad kMPEG4Road = {
//         .builder = "Video_To_MPEG4_With_AVEncoder",
//         .keepOriginRate = &kKWKeepOriginRateFromSource,
//         .videoCodec = mpeg4Codec,
//         .rateControl = mpeg4RateControl,
//         .audioCodec = "libfdk_aac",
//         .container = KWVideoArgvQuickTimeContainer,
//     };
//     KWArgument *Video_To_MPEG4_With_AVEncoder(ZQBasicMediaNode *item, int title, KWConvertOptions options)
//     {
//         return KWBuildVideoArgument(kMPEG4Road, item, title, options);
//     }
//
// Builders run on the conversion thread, one at a time. They read the item and its profile and
// change nothing but the item's outputName; temporary files go to the builders' temporary
// folder and are left there (the run removes its folder).

#include "convertAndProfile/encoder/KWMEncoder.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <span>

class KWFileNode;
class KWNodeInfo;
class KWNodeSetting;
class KWProfile;
class KWTVideo;
class ZQBasicMediaNode;

// ---- Temporary files ----

// Prefixes of the builders' temporary files.
inline const QString kKWSubtitleCopyPrefix = QStringLiteral("vrsub");         // UTF-8 copy of a subtitle file
inline const QString kKWExtractedSubtitlePrefix = QStringLiteral("vrsubsrt"); // an embedded text subtitle as SRT
inline const QString kKWCutSubtitlePrefix = QStringLiteral("vrsubcut");       // a subtitle cut to the trim
inline const QString kKWConcatListPrefix = QStringLiteral("vrfl");            // the list of a group's parts
inline const QString kKWConcatPartPrefix = QStringLiteral("vrpart");          // our own name for one part

// The folder where builders create their temporary files: the one the conversion run set, else
// the process's private temporary folder (an empty text, which KWTemporaryFolder reads as that).
QString KWAVVideoArgvTemporaryFolder();
// The run sets its run folder before its passes and clears it (empty) when the run ends.
void KWAVVideoArgvSetTemporaryFolder(const QString &folder);

// ---- Parts of a merge ----
//
// A file group's members are converted one by one into parts that are then joined stream for
// stream without a new encode, so every part must have the same frame, rate and streams. While
// a part's passes are built, the conversion manager marks it as such (the group's frame is the
// profile's size and aspect, which the manager sets for the part). A marked part's picture is
// fitted into the frame by its own shown shape (its pixels' aspect included), with black bars
// where the shapes differ, and its pixels made the frame's; and it gets sound from its first
// frame to its last: silence after a track that ends early, a silent track when it has no
// sound, so that no part moves the sound of the parts after it.
void KWAVVideoArgvSetMergePart(bool part);
bool KWAVVideoArgvIsMergePart();
// The seconds of picture (whole frames) a merge part's builder wrote to the output path, for the
// join, which places each part after the ones before it by these (a container's own length
// counts its streams' start delays); 0 when unknown. Forgotten when the run's folder changes.
void KWAVVideoArgvNoteMergePartSeconds(const QString &output, double seconds);
double KWAVVideoArgvMergePartSeconds(const QString &output);
// The "-r" text a merge part's builder wrote to the output path (the rate every part of the
// group is laid on), for the join; null when it wrote none or is unknown. Forgotten with the
// seconds.
void KWAVVideoArgvNoteMergePartRate(const QString &output, const QString &rate);
QString KWAVVideoArgvMergePartRate(const QString &output);

// An aspect value as a number, width over height: "16:9", "16x9", "1.778"; 0 for "keep origin",
// a null or empty text, or one that is not an aspect.
double KWAspectRatioValue(const QString &aspect);

// ---- Escaping for the filter-graph language ----
//
// A path inside "-filter_complex" is read twice by the encoder: first the graph text is split
// into filters, then each filter's option string into options. Each level takes a backslash as
// "the next character as it stands". Whitespace is escaped too, because both levels trim it at
// the ends of a value.

// Option-value level: a backslash before \ ' : and whitespace.
QString KWFilterOptionEscape(const QString &value);
// Graph-text level: a backslash before \ ' [ ] , ; and whitespace.
QString KWFilterGraphEscape(const QString &text);
// A value that stands as an option inside a graph text (subtitles=filename=..., movie=...):
// both levels, the option level first.
QString KWFilterGraphValue(const QString &value);

// ---- Builder helpers ----

// Full path of the output file, unique in the folder: KWOutputFilePath (Utilities/KWOutputPath.h)
// with no name suffix and the profile's suffix as the extension. The name loses only a known
// media extension or the suffix itself ("Holiday.2012" gives "Holiday.2012.mp4").
QString GenOutputPath(const QString &folder, const QString &name, const QString &suffix);

// The options' output folder as text (UTF-8, up to its terminating zero).
QString KWArgvOutputDirectory(const KWConvertOptions &options);

// The tags of an output: "-metadata" "title=..." / "artist=..." / "genre=..." from the node
// info's display name, artist and genre, each only when the value is not null (an empty text is
// written). Nothing for a null node info.
void KWArgvAppendTags(KWArgument *argument, const KWNodeInfo *info);

// The fixed lower-case extension of a subtitle copy: the file's own extension when it is a
// known subtitle kind (srt, ass, ssa, vtt, sub, smi, sami, lrc), else "srt".
QString KWSubtitleCopyExtension(const QString &path);

// A UTF-8 copy of the subtitle file in the builders' temporary folder ("vrsub" + random + "."
// + the copy extension); null when it cannot be made (logged). A text in any code page other
// than UTF-8 or ASCII (any letter case) is converted with ICU and *codePage becomes "UTF-8";
// a text that is not valid in its code page gives null. UTF-8, ASCII, no code page, and a
// code page ICU has no converter for (logged) are copied byte for byte with *codePage left as
// it is.
QString ConvertSubtitleToUTF8(const QString &path, QString *codePage);

// The item converts without its chosen subtitle, which could not be read: a log line and a
// conversion note for the user (KWVideoConverterAddNote). subtitlePath: the external file, or
// null for a track of the item itself.
void KWNoteSubtitleLeftOut(const KWFileNode &item, const QString &subtitlePath);

// ---- MicroDVD subtitle files ----
// A MicroDVD cue is "{start frame}{end frame}text". ffmpeg counts the frames at the rate of the
// file's rate line ("{1}{1}25", within its first two lines), else at the rate "-subfps" gives,
// else at 23.976 fps; and it recognises the format by content only when three lines in a row
// are cues.

// Whether the file's text is MicroDVD: its first lines that are not blank (up to three, after a
// UTF-8 byte-order mark) each begin with "{n}{m}" or "{n}{}" (or "{DEFAULT}{}").
bool KWIsMicroDVDFile(const QString &path);
// The frame rate as "-subfps" and a rate line give it ("%.3f"); null for no rate ffmpeg takes
// in a rate line (from 3 to 100 fps, both excluded).
QString KWMicroDVDRateText(float fps);
// Prepares a MicroDVD copy for a reader that recognises the format by content and takes no
// rate (ffmpeg's subtitles filter): blank lines out, a rate line of the video's rate first when
// the first two lines hold none, and the first line once more when fewer than three lines are
// left. False (logged) when the copy cannot be rewritten.
bool KWMicroDVDPrepareForProbing(const QString &copy, float fps);

// Stream specifiers of the chosen video, audio and subtitle track of input 0: "0:#ID" by the
// track's stream id when it has one, the source's streams are addressed by id
// (KWUsesStreamIDMapping) and the safe-mode engine is off; "0:v:N" ("0:a:N", "0:s:N") by the
// setting's index otherwise. Bracketed: "[0:#ID]", "[0:v:N]" (an input label of a graph).
// Null when the item has no track at that index.
QString GenVideoStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed);
QString GenAudioStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed);
QString GenSubtitleStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed);

// "-metadata:s:a:0 language=CODE" for the item's chosen sound where the container (the output's
// suffix or "-f" format) would not keep the language as the source states it: a two-letter code
// or a tag with a region ("de", "de-DE") becomes three letters, and a QuickTime movie gets the
// code of its own table (KWContainerLanguageCode). Nothing when the sound states no language or
// its own tag already fits.
void KWVideoArgvAppendSoundLanguage(KWArgument *argument, const KWFileNode &item, const KWConvertOptions &options,
                                    const QString &container);

// The audio filter of the item's volume (percent; 100 = unchanged): null at 100, else
// "volume=F[audio]" with F = volume / 100 written with two decimals (40 gives 0.40).
QString GenVolumeFilter(const KWFileNode *item);

// The one audio filter chain of an output (the encoder keeps only the last "-filter:a" or "-af"
// it is given, so every stage goes into one): the item's volume (GenVolumeFilter), then the
// stages in their order; null when there is neither. The volume alone keeps its output label.
QString KWSoundChain(const KWFileNode *item, const QStringList &stages);

// Whether the item's chosen sound starts after its chosen picture by more than the encoders' own
// priming (KWTAudio::startAfterVideo): an output that plays its sound from its start needs it
// given silence at its head.
bool KWSoundStartsLate(const KWFileNode &item);

// The stage that burns a text subtitle file into the picture: "[VA]subtitles=filename=COPY",
// plus ":charenc=CODEPAGE" for an SRT copy still in a code page other than UTF-8 after
// ConvertSubtitleToUTF8 (ASCII, or one ICU cannot convert); null when that copy fails. Values
// are escaped for the graph.
// A MicroDVD file is prepared for the filter with the video's frame rate (KWMicroDVDPrepareForProbing);
// a copy that ffmpeg cannot read as a subtitle gives null too (logged).
QString GenSubtitlesFilter(const QString &path, const QString &codePage, float videoFps = 0);

// ---- The video filter chain ----

// Output label of the chain; the builders map it with "-map" "[video]".
inline constexpr char kKWVideoFilterOutputLabel[] = "[video]";
// The extra stage the builders add with the safe-mode arguments.
inline constexpr char kKWSafeModeFilterStage[] = "setpts=N/(FRAME_RATE*TB)";
// The audio stage that fills the sound's head with silence from the output's start (and takes
// no later correction), so that it starts with the picture.
inline constexpr char kKWSoundFromOutputStart[] = "aresample=async=1:first_pts=0";

// Whether the chain pads the fitted picture out to the profile's whole frame: as the item's
// setting says (autoExpandToProfile), or always (targets whose frame size is fixed: DV, DVD).
// The item's setting is only read, never written.
enum class KWExpandToProfile {
    AsSetting,
    Always,
};

// The "-filter_complex" text of the item's edits: deinterlace, crop, scale to the profile's
// size, rotation and mirror, pad; a burnt-in subtitle (when burnSubtitles); a watermark; the
// extra stage last. Starts with the bracketed video stream mark and ends with "[video]". Null
// when there is nothing to do. A quarter turn (90 or 270 degrees) in a chain that pads is fitted
// as turned, so the padded frame always holds the turned picture.
// The chain works on the picture as it is shown: the track's size is the shown one (a clip stored
// on its side with a rotation in its header reaches the chain upright, turned by the encoder's
// own autorotation), and the crop and watermark rectangles are fractions of it.
// frameAspect: the display aspect the output is flagged with ("-aspect"), 0 for none. A chain
// that pads to the profile's frame fits the picture by its shown shape (its pixels' aspect
// included) into the frame as that aspect shows it (square pixels without one), and gives the
// frame's pixels their aspect ("setsar") where either is not square; with square pixels on both
// sides the chain is as it was.
QString GenVideoFilter(KWFileNode *item, const KWConvertOptions &options, const QString &extraStage,
                       bool burnSubtitles, KWExpandToProfile expand = KWExpandToProfile::AsSetting,
                       double frameAspect = 0);
// The size of the picture GenVideoFilter's chain gives with the same expand rule (the track's
// own, brought to multiples of 4, when the chain leaves it as it is); invalid without a track.
QSize GenVideoOutputSize(const KWFileNode *item, KWExpandToProfile expand = KWExpandToProfile::AsSetting);

// ---- The video builder road ----

class KWVideoArgvPass;
// A step of a builder's own: appends its arguments to the pass's record.
using KWVideoArgvStep = void (*)(KWVideoArgvPass &pass);

// An option and its value, appended as two arguments.
struct KWArgvPair {
    const char *option;
    const char *value;
};

// Whether "-threads" is written after the input.
enum class KWThreadsRule {
    Never,
    UnlessProcessorCount,   // when the options' threads differ from the processor count
    Always,
};

// What becomes of the chosen subtitle.
enum class KWSubtitleMode {
    // Drawn into the picture by the filter chain; a subtitle index above 0 sets the mapping
    // flag; "-sn" after the mapping, always.
    BurnIn,
    // Carried as a stream: an external file is a second input (its UTF-8 copy), an embedded one
    // is mapped from the source; "-c:s copy"; any subtitle index of 0 or more sets the mapping
    // flag; "-sn" only inside the mapping when no subtitle is chosen. A trimmed item's text
    // subtitle, external or embedded, is a second input cut to the trim
    // (KWAVVideoArgvSubtitleCut.h).
    MuxStream,
};

// Yuv420pFor2vuy: "-pix_fmt yuv420p" for a "2vuy" source (4:2:2 uncompressed), and for a vector
// that encodes with libx264 and names no pixel format (libx264's baseline profile refuses 4:2:2,
// 4:4:4 and 10-bit pictures). None: no "-pix_fmt" at all (the driver still gives libx264
// yuv420p when the vector names no pixel format).
enum class KWPixelFormatRule {
    None,
    Yuv420pFor2vuy,
};

// The display shapes an output's video stream can state for a frame whose pixels are not square.
// A part of a merge is written in the group's frame at the display aspect the group asks for (its
// first member's, or the profile's); where the stream cannot state that aspect, the part is
// written at the nearest one it can state (KWStatedFrameAspect), and each part is fitted into the
// frame as that one shows it.
enum class KWFrameShapes {
    Any,                  // any sample aspect (H.264, MPEG-4 Part 2 and the containers around them)
    Television,           // a display aspect of 4:3 or 16:9 only (DV, and DVD's MPEG-2)
    TelevisionOrSquare,   // 4:3, 16:9, or square pixels in a frame of any shape (MPEG-2)
    MPEG1Pixels,          // one of MPEG-1's fourteen pixel aspects (square among them)
    SquarePixels,         // none: the frame is shown in its own shape (Sorenson Spark, RealVideo)
};
// The shapes a builder's stream can state, from the pass (a builder whose codec is a profile
// choice asks the profile).
using KWFrameShapesStep = KWFrameShapes (*)(const KWVideoArgvPass &pass);
template <KWFrameShapes Shapes>
KWFrameShapes KWFrameShapesOf(const KWVideoArgvPass & /*pass*/)
{
    return Shapes;
}

// The display aspect (width over height) a frame of the size is shown at when the aspect is
// asked for in a stream of the shapes: any aspect as it is; the frame's own shape where the
// stream can state square pixels and the aspect gives them (within 1 %), or where it can state
// nothing else; otherwise 4:3 or 16:9, whichever is nearer (4:3 for a portrait aspect), for
// MPEG-1 at the pixel aspect of its list nearest to that. 0 (no aspect: square pixels) stays 0.
double KWStatedFrameAspect(KWFrameShapes shapes, const QSize &frame, double aspect);

// "-r" for a profile frame rate of "keep origin": written when the source's fps is below
// `below` or above `above` (both exclusive), or when the safe-mode engine is on
// (safeModeEngine), or when the source is RealMedia (realMedia). The value is
// KWFrameRateFraction(fallback), or of the source's fps as "%.3f" when fallback is null.
struct KWKeepOriginRate {
    float below;
    float above;
    const char *fallback;
    bool safeModeEngine;
    bool realMedia;
};
inline constexpr KWKeepOriginRate kKWKeepOriginRate2397 = {0.0f, 150.0f, "23.97", false, false};
inline constexpr KWKeepOriginRate kKWKeepOriginRateFromSource = {0.0f, 150.0f, nullptr, true, true};

// One builder's choices. The road's steps, in the order their arguments appear (the numbers
// name them in KWAVVideoArgvRoad.cpp):
//   S1  no item or no file item: no record      S13 video codec options (videoCodec)
//   S2  a file group: the concatenation's record S14 rate control (rateControl)
//   S3  record, chosen track, duration           S15 "-filter_complex" (the filter chain)
//   S4  mapping flag                             S16 "-c:a" "-b:a" "-ar" "-ac"
//   S5  "encoder" "-d" "-y", inputDecoder        S17 "-filter:a" (volume)
//   S6  trim before the input (no subtitle)      S18 "-c:s copy" (stream subtitle), tags
//   S7  "-i" source                              S19 "-map" / "-an" (when mapped or filtered)
//   S8  "-threads"                               S20 "-sn"
//   S9  trim after the input (a subtitle), the   S21 "-pix_fmt"
//       subtitle file as a second input (then    S22 container
//       the trim, after the last input; a
//       trimmed text subtitle as a copy cut to
//       the trim); then the afterInput step
//   S10 "-r"                                     S23 "-map_chapters -1" (not the whole source)
//   S11 "-b:v"                                   S24 output path, the item's outputName
//   S12 "-aspect"                                S25 duration and the record's limits
struct KWVideoArgvRoad {
    const char *builder = nullptr;                       // names the builder in log lines
    bool sameStreamsMaps = true;                         // S4: differing stream counts set the flag
    KWVideoArgvStep inputDecoder = nullptr;              // S5: before the trim and "-i"
    KWThreadsRule threads = KWThreadsRule::UnlessProcessorCount;        // S8
    KWVideoArgvStep afterInput = nullptr;                // S9: after the inputs and their trim
    const KWKeepOriginRate *keepOriginRate = &kKWKeepOriginRate2397;   // S10; null: no "-r" at all
    bool mpegFrameRates = false;   // S10: a merge part's rate is the nearest that MPEG-1/2 video has
    bool videoBitrate = true;                            // S11
    // S12 with a "keep origin" aspect: the chosen track's own aspect when the source is an AVI
    // file (its stored aspect may differ from what the av encoder reads from the stream).
    bool aviTrackAspect = false;
    KWVideoArgvStep videoCodec = nullptr;                // S13
    KWVideoArgvStep rateControl = nullptr;               // S14
    KWSubtitleMode subtitles = KWSubtitleMode::BurnIn;   // S4, S7, S15, S18, S19, S20
    KWExpandToProfile expandToProfile = KWExpandToProfile::AsSetting;   // S15
    // S12 of a merge part: the display shapes the output's stream can state (null: any).
    KWFrameShapesStep frameShapes = nullptr;
    // S15 when no "-aspect" was written: a stage after all others that pads the picture out to a
    // display shape the codec can flag (null: none).
    const char *aspectPadStage = nullptr;
    bool audio = true;                                   // S16 written at all
    // S17: the container keeps no start time for the sound (AVI, RealMedia, SWF: a player plays it
    // from the picture's first frame), so a sound that starts after the picture is given silence
    // at its head up to the output's start.
    bool padLateSound = false;
    // S17: the muxer needs the sound in step with every frame from the first (DV), so it always
    // starts at the output's start, any gap filled.
    bool soundFromOutputStart = false;
    // S16, and the codec a group's join encodes the parts' sound with; null: the profile's
    // AudioCodec value.
    const char *audioCodec = nullptr;
    bool tags = true;                                    // S18
    KWPixelFormatRule pixelFormat = KWPixelFormatRule::Yuv420pFor2vuy;  // S21
    const char *containerFormat = nullptr;               // S22: "-f" and this, when no container step
    KWVideoArgvStep container = nullptr;                 // S22: the builder's own container step
    // A codec that the merge parts' container cannot hold, or whose streams a join without a new
    // encode leaves unreadable: the parts then carry their picture losslessly
    // (kKWLosslessMergePartCodec, 4:2:0) and the join encodes it once with this step ("-c:v" and
    // the codec's rate options from the profile), into containerFormat. Null: the parts carry
    // the profile's codec and the join copies it.
    void (*mergeJoinVideo)(KWArgument *argument, const KWProfile &profile) = nullptr;
};

// The picture codec of merge parts whose road encodes the picture in the join.
inline constexpr char kKWLosslessMergePartCodec[] = "ffv1";

// Runs the road for one item: the record, or null when the item cannot be converted this way
// (no item, not a file item, no video track at the chosen index, a profile without the values
// the road writes, an argument over the limits of KWArgument, or the concatenation's null).
// Each failure is logged with the builder's name. The item's outputName is set only with a
// record.
KWArgument *KWBuildVideoArgument(const KWVideoArgvRoad &road, ZQBasicMediaNode *item, int titleIndex,
                                 const KWConvertOptions &options);

// What a builder's own step sees of the pass, and how it writes.
class KWVideoArgvPass {
public:
    KWVideoArgvPass(const KWVideoArgvRoad &road, KWFileNode &item, const KWNodeSetting &setting,
                    const KWProfile &profile, const KWTVideo &track, const KWConvertOptions &options,
                    KWArgument *argument)
        : m_road(road), m_item(item), m_setting(setting), m_profile(profile), m_track(track),
          m_options(options), m_argument(argument)
    {
    }

    const KWVideoArgvRoad &road() const { return m_road; }
    KWFileNode &item() const { return m_item; }
    const KWNodeSetting &setting() const { return m_setting; }
    const KWProfile &profile() const { return m_profile; }
    const KWTVideo &track() const { return m_track; }   // the chosen video track
    const KWConvertOptions &options() const { return m_options; }
    KWArgument *argument() const { return m_argument; }

    // Appending; a refusal is kept in the record and ends the road without a record.
    void append(const char *text) const;
    void appendText(const QString &text) const;
    void appendPairs(std::span<const KWArgvPair> pairs) const;
    // "%sk" of a setting text; "%dk" of a number.
    void appendKilo(const QString &value) const;
    void appendKilo(int value) const;

    // Profile values the steps read.
    QString videoBitrate() const;        // VideoQuality's current value (kbit/s as text)
    bool isConstantBitrate() const;      // curBitrateModel other than 0
    int qualityPhase() const;
    int maxVideoBitrate() const;
    QString fileFormat() const;
    QString fileNameSuffix() const;
    QString videoCodec() const;          // VideoCodec's current value; null without the setting
    QString videoResolution() const;     // VideoResolution's current value; null without the setting
    // The picture the output holds: its size after the road's filter chain, and its frame rate
    // (the "-r" written so far, else the chosen track's).
    QSize outputPictureSize() const;
    double outputFrameRate() const;

    // Whether the record already holds this argument.
    bool contains(const char *text) const;

private:
    const KWVideoArgvRoad &m_road;
    KWFileNode &m_item;
    const KWNodeSetting &m_setting;
    const KWProfile &m_profile;
    const KWTVideo &m_track;
    const KWConvertOptions &m_options;
    KWArgument *m_argument;
};

// The QuickTime-family container (S22 of the H.264 and MPEG-4 builders): "-f ipod" when the
// profile's format is iPod (any case), else "-f mov" when its suffix is mov (any case), else
// "-f mp4".
void KWVideoArgvQuickTimeContainer(KWVideoArgvPass &pass);

// The two-level bitrate limits most rate-control steps end with: "-maxrate" MAXk "-bufsize" 1835k.
inline constexpr int kKWVideoBufferSizeKilobits = 1835;
void KWVideoArgvAppendVBRTail(KWVideoArgvPass &pass);
// Constant bitrate: "-minrate" Qk "-maxrate" Qk "-bufsize" 1835k with the profile's bitrate.
void KWVideoArgvAppendCBR(KWVideoArgvPass &pass);
