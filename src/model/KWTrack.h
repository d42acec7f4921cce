#pragma once
// Stream records of a file item: one per video, audio and subtitle stream, plus the external
// audio and subtitle files the user adds (kept in the same lists as the inner tracks).

#include <QtCore/QString>

#include <memory>

// The rates cameras and phones record at, each exactly: 24000/1001, 24, 25, 30000/1001, 30, 48,
// 50, 60000/1001, 60 and 120.
inline constexpr double kKWCommonFrameRates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 48,
                                                 50, 60000.0 / 1001, 60, 120};

// The camera's grid that a variable-rate track's frames lie on. Phones write 30 fps with dropped
// frames and time stamps a millisecond or two off the grid, so the largest rate between two
// frames (MediaInfo's maximum) says 31.4 to 31.8, a rate no camera uses, and the average less.
// The grid is:
// - the base rate (libavformat's r_frame_rate) where it is a common rate that lies between the
//   average and the largest rate (a variable-rate Matroska's base rate can be an odd value, and
//   a base rate above the largest is a finer clock, not the camera's);
// - else the common rate nearest to the largest rate, where that rate lies from 1 % below it to
//   7 % above it (the frames that came early) and is not below the average;
// - else the largest rate as it is.
// A constant-rate track (no largest rate) is on its own rate: fps.
float KWGridFrameRate(float fps, float maximumFps, double baseFps);
// The rate of a stream whose probe states none (MediaInfo gives none for H.264 in MPEG-TS and for
// some variable-rate Matroska files) or no figure for its variable rate (raw H.264): the base rate
// (libavformat's r_frame_rate) where it is a common rate and not a whole multiple of the rate the
// time stamps lie on (a browser's WebM has 120 for 30 fps on a 1 ms clock); else the rate its
// time stamps lie on, on the grid's common rate within 1 % of it; else the base rate; 0 when
// neither is known.
float KWStreamFrameRate(double baseFps, double stampFps);
// The grid a track's frames lie on: the one its time stamps lie on (as KWStreamFrameRate reads
// them) where they were read, since a label may be an average (a phone clip copied into Matroska
// without a frame length is stated as constant 30.066) or a clock's rate; but not where the
// stamps' rate is a whole multiple of the labelled grid (each field of an interlaced picture
// stamped on its own: the decoder gives the labelled rate). Else KWGridFrameRate of the labels.
float KWTrackGridFrameRate(float fps, float maximumFps, double baseFps, double stampFps);
// Whether rate is 2, 3 or more times of, within 1 %.
bool KWIsWholeMultipleFrameRate(double rate, double of);
// The common rate within a ten-thousandth of the rate (a rate stated with three decimals, or
// held in a float, is within that of its exact value); 0 when none is.
double KWCommonFrameRate(double rate);

class KWTVideo {
public:
    virtual ~KWTVideo() = default;

    int vid() const { return m_vid; }
    void setVid(int v) { m_vid = v; }
    // The picture as it is shown: a clip stored on its side with a rotation in its header (as
    // phones write upright video) has the shown width and height here, its sides swapped
    // against the stored frame, and so has its display aspect. ffmpeg turns the decoded picture
    // before any filter of ours; the player does not, and turns it by rotation().
    int width() const { return m_width; }
    void setWidth(int v) { m_width = v; }
    int height() const { return m_height; }
    void setHeight(int v) { m_height = v; }
    // Clockwise degrees (0, 90, 180 or 270) by which the stored frame is turned to be shown.
    int rotation() const { return m_rotation; }
    void setRotation(int v) { m_rotation = v; }
    // Whether the stored frame lies on its side against the shown picture.
    bool isStoredOnItsSide() const { return m_rotation == 90 || m_rotation == 270; }
    // The frame as it is stored (and as a player that does not turn it reports it).
    int storedWidth() const { return isStoredOnItsSide() ? m_height : m_width; }
    int storedHeight() const { return isStoredOnItsSide() ? m_width : m_height; }
    float duration() const { return m_duration; }
    void setDuration(float v) { m_duration = v; }
    float fps() const { return m_fps; }
    void setFps(float v) { m_fps = v; }
    // The rate the frames are laid on: a constant-rate track's is fps(); a variable-rate track
    // (as phones write) has its frames on a camera's grid with gaps where the camera dropped some,
    // and averages less (fps()): KWGridFrameRate of its average, its largest rate and its base
    // rate; where the track's time stamps were read, the grid they lie on (KWTrackGridFrameRate).
    float gridFps() const { return KWTrackGridFrameRate(m_fps, m_maximumFps, m_baseFps, m_stampFps); }
    // A variable-rate track's largest rate; 0 for a constant rate or none stated.
    float maximumFps() const { return m_maximumFps; }
    void setMaximumFps(float v) { m_maximumFps = v; }
    // Whether MediaInfo calls the track's rate variable, with or without figures for it.
    bool isVariableRate() const { return m_variableRate; }
    void setVariableRate(bool v) { m_variableRate = v; }
    // The base rate libavformat guesses for the stream (its r_frame_rate); 0 when unknown.
    double baseFps() const { return m_baseFps; }
    void setBaseFps(double v) { m_baseFps = v; }
    // The rate the track's time stamps lie on, read from its first packets; 0 when not read.
    double stampFps() const { return m_stampFps; }
    void setStampFps(double v) { m_stampFps = v; }
    // 0 not stated, 1 constant, 2 variable.
    int bitRateMode() const { return m_bitrateMode; }
    void setBitRateMode(int v) { m_bitrateMode = v; }
    int bitRate() const { return m_bitRate; }
    void setBitRate(int v) { m_bitRate = v; }
    float aw() const { return m_aw; }
    void setAw(float v) { m_aw = v; }
    float ah() const { return m_ah; }
    void setAh(float v) { m_ah = v; }
    QString aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(const QString &v) { m_aspectRatio = v; }
    QString codec() const { return m_codec; }
    void setCodec(const QString &v) { m_codec = v; }
    QString codecCC() const { return m_codecCC; }
    void setCodecCC(const QString &v) { m_codecCC = v; }
    QString durationString() const { return m_durationString; }
    void setDurationString(const QString &v) { m_durationString = v; }

private:
    int m_vid = -1;
    int m_width = 0;
    int m_height = 0;
    int m_rotation = 0;
    float m_duration = 0;
    float m_fps = 0;
    float m_maximumFps = 0;
    bool m_variableRate = false;
    double m_baseFps = 0;
    double m_stampFps = 0;
    int m_bitrateMode = 0;
    int m_bitRate = -1;
    float m_aw = 0;
    float m_ah = 0;
    QString m_aspectRatio;
    QString m_codec;
    QString m_codecCC;
    QString m_durationString;
};

class KWTAudio {
public:
    virtual ~KWTAudio() = default;

    int aid() const { return m_aid; }
    void setAid(int v) { m_aid = v; }
    int samplingRate() const { return m_samplingRate; }
    void setSamplingRate(int v) { m_samplingRate = v; }
    int bitRate() const { return m_bitRate; }
    void setBitRate(int v) { m_bitRate = v; }
    int channel() const { return m_channel; }
    void setChannel(int v) { m_channel = v; }
    float duration() const { return m_duration; }
    void setDuration(float v) { m_duration = v; }
    QString codec() const { return m_codec; }
    void setCodec(const QString &v) { m_codec = v; }
    QString codecCC() const { return m_codecCC; }
    void setCodecCC(const QString &v) { m_codecCC = v; }
    QString language() const { return m_language; }
    void setLanguage(const QString &v) { m_language = v; }
    QString durationString() const { return m_durationString; }
    void setDurationString(const QString &v) { m_durationString = v; }
    // Seconds the track's first sample comes after the picture's first frame (negative: before),
    // from the streams' start times; 0 when not known.
    double startAfterVideo() const { return m_startAfterVideo; }
    void setStartAfterVideo(double v) { m_startAfterVideo = v; }

private:
    int m_aid = -1;
    int m_samplingRate = 0;
    int m_bitRate = 0;
    int m_channel = 0;
    float m_duration = 0;
    double m_startAfterVideo = 0;
    QString m_codec;
    QString m_codecCC;
    QString m_language;
    QString m_durationString;
};

// An audio file the user added to an item. Its language shows the file name.
class KWTExtAudio : public KWTAudio {
public:
    static std::shared_ptr<KWTExtAudio> extAudioTrack(const QString &path);

    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }

private:
    QString m_path;
};

class KWTSubtitle {
public:
    virtual ~KWTSubtitle() = default;

    int sid() const { return m_sid; }
    void setSid(int v) { m_sid = v; }
    QString codecID() const { return m_codecID; }
    void setCodecID(const QString &v) { m_codecID = v; }
    QString language() const { return m_language; }
    void setLanguage(const QString &v) { m_language = v; }
    QString format() const { return m_format; }
    void setFormat(const QString &v) { m_format = v; }

    // A text subtitle (Matroska codec id "S_TEXT...", or MP4 timed text "tx3g"), as opposed to a
    // picture subtitle.
    bool isTextformat() const { return m_codecID.startsWith(QLatin1String("S_TEXT")) || isTimedText(); }
    // MP4 timed text ("tx3g"), or QuickTime's text track ("text", as MOV files made by the
    // encoder hold timed text): text that only an MP4-family container carries as it stands.
    bool isTimedText() const
    {
        return m_codecID.compare(QLatin1String("tx3g"), Qt::CaseInsensitive) == 0
            || m_codecID.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
    }

private:
    int m_sid = -1;
    QString m_codecID;
    QString m_language;
    QString m_format;
};

// The face that the argument builders use for external subtitles of files and DVD titles.
class KWExtSubtitleProtocol {
public:
    virtual ~KWExtSubtitleProtocol() = default;
    virtual QString language() const = 0;
    virtual void setLanguage(const QString &language) = 0;
    virtual QString codePage() const = 0;
    virtual void setCodePage(const QString &codePage) = 0;
    virtual unsigned fontSize() const = 0;
    virtual void setFontSize(unsigned size) = 0;
};

class KWTExtSubtitle : public KWTSubtitle, public KWExtSubtitleProtocol {
public:
    KWTExtSubtitle() { resetSubtitleTrackAtt(); }

    static std::shared_ptr<KWTExtSubtitle> extSubtitleTrack(const QString &path);

    static float extSubtitleDefaultFontSize() { return 12.0f; }
    static QString extSubtitleLanguage() { return QStringLiteral("en"); }
    static QString extSubtitleDefaultCodepage() { return QStringLiteral("UTF-8"); }

    // Font size and code page back to the class defaults; the language stays.
    void resetSubtitleTrackAtt();

    QString path() const { return m_path; }
    // Stores the path and takes the file's detected character set as the code page ("UTF-8"
    // when it cannot be told).
    void setPath(const QString &path);

    QString language() const override { return KWTSubtitle::language(); }
    void setLanguage(const QString &v) override { KWTSubtitle::setLanguage(v); }
    QString codePage() const override { return m_codePage; }
    void setCodePage(const QString &v) override { m_codePage = v; }
    unsigned fontSize() const override { return m_fontSize; }
    void setFontSize(unsigned v) override { m_fontSize = v; }

private:
    QString m_path;
    QString m_codePage;
    unsigned m_fontSize = 12;
};
