#pragma once
// The task-list item made from one media file. It probes the file once when it is made (through
// libmediainfo, cross-checked with the av encoder's own stream counts) and keeps the probed
// tracks, the user's track choice and edits, the output name and tags, a private copy of the
// target profile and a thumbnail. Every file conversion builder reads it.
//
// Items are made and probed on the caller's thread (usually the media loader's worker); the edit,
// profile and tag operations run on the main thread once the item was handed over. Only the
// thumbnail is set from another thread (the capture queue) and is guarded.

#include "model/KWBaseEditSetting.h"
#include "model/KWNodeInfoProtocol.h"
#include "model/KWProfileProtocol.h"
#include "model/KWTrack.h"
#include "model/KWVideoEditForwarding.h"
#include "model/ZQBasicMediaNode.h"
#include "model/ZQMPlayerPlaybackProtocol.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KWMediaInfoSource;
class KWProfile;

// Stream counts of a file as the av encoder's own probe reads them.
struct KWStreamCounts {
    int video = 0;
    int audio = 0;
    double videoBaseRate = 0;   // the first video stream's r_frame_rate; 0 when unknown
    double videoStampRate = 0;  // the rate its time stamps lie on, where read; else 0
    // Seconds each audio stream starts after the first video stream (negative: before), in
    // stream order; missing or 0 when unknown.
    QList<double> audioStartsAfterVideo = {};
    double videoSeconds = 0;   // how long the first video stream lasts by the stream; 0 when unknown
};
// The cross-check probe: the counts, or nullopt when it cannot read the file.
using KWStreamCountProbe = std::function<std::optional<KWStreamCounts>(const QString &path)>;

// Values of the probe texts. Of the text's first 127 bytes: the value of the last run of decimal
// digits ("1 920" gives 920, "4113 (0x1011)" gives 1011); 0 without a digit; held at INT_MAX.
int KWIntFromMediaText(const QString &text);
// Of the text's first 127 bytes: 0 for an empty text; a text of decimal digits with at most one
// point as a number; nullopt for anything else (a sign, a blank, a second point, a letter).
std::optional<double> KWFloatFromMediaText(const QString &text);

// The product name, written as the artist tag of files without a performer.
inline const QString kKWDefaultArtist = QStringLiteral("Velmora");
inline const QString kKWDefaultGenre = QStringLiteral("Video");
// Prefix of the rendered watermark picture in the temporary folder.
inline const QString kKWWatermarkFilePrefix = QStringLiteral("vrwm");
inline const QString kKWStreamCountWarning =
    QStringLiteral("Warning: The streams number read by avencoder is not equal the number parsed by medianinfo.");

// Why a file gave no item, in the terms the user is told.
enum class KWFileLoadFailure {
    None,
    // Not opened: missing, not a regular file, a name that names nothing, no MediaInfo library,
    // a format MediaInfo does not know, or a stream value that cannot be read.
    CannotBeRead,
    // The container states more than the file holds (MediaInfo's IsTruncated): a copy stopped
    // part-way, an MP4 whose index was never written.
    CutShort,
    // A known container without a video or an audio stream.
    NoPictureOrSound,
    // Sound only, or video streams without a picture size or frame rate.
    NoPicture,
};
// The reason as a short phrase ("cut short (its end is missing)"), translated; empty for None.
QString KWFileLoadFailureText(KWFileLoadFailure failure);

class KWFileNode : public ZQBasicMediaNode,
                   public ZQMPlayerPlaybackProtocol,
                   public KWVideoEditForwarding,
                   public KWProfileProtocol,
                   public KWNodeInfoProtocol {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::File; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::File || kind == ZQNodeKind::FileGroup; }
    // An item with a new setting and an empty node info but no profile yet. Make items with
    // createNode() or the factories, which also run init().
    KWFileNode();
    ~KWFileNode() override;

    // A new item of class T (KWFileNode or a subclass) after init(). init() runs once the object
    // is complete, so the profile's bitrate recommendation sees the item's real class.
    template <class T = KWFileNode>
    static std::shared_ptr<T> createNode()
    {
        auto node = std::make_shared<T>();
        node->init();
        return node;
    }

    // ---- Factories ----
    // A new item for the file, or null when it cannot be probed (not a regular file, not
    // opened, no usable video stream, a damaged value; each logged) and then *failure, when
    // given, says why. With snapshot a thumbnail grab is queued. Then the default output name,
    // tags and audio track are chosen and the subtitle files beside the video are added.
    static std::shared_ptr<KWFileNode> fileNodeWithFileSnapshot(const QString &path, bool snapshot,
                                                                KWFileLoadFailure *failure = nullptr);
    static std::shared_ptr<KWFileNode> fileNodeWithFile(const QString &path, KWFileLoadFailure *failure = nullptr);

    // Gives the item the last-used video profile (there may be none).
    void init();
    // Node info from the file's tags: display name (title tag or file name), output name (file
    // name without extension), genre "Video", artist (performer or the product name), comments.
    void initializeConfigOnDidLoadVideoInfo();
    // Chooses the audio track of the preferred language (the most channels, the first of
    // equals), else of the system language, else track 0; -1 without audio tracks.
    void initializeTracksIndexOnDidLoadVideoInfo();
    // Renders the enabled watermark (text, or the picture file) scaled to size at the opacity
    // alpha (0..1) into a new PNG file named "vrwm..." in folder (the private temporary folder
    // when empty; the conversion run passes its run folder) and returns its path; null when
    // disabled or when any step fails (logged). The file is left for the caller.
    QString pathOfWatermarkFileAlpha(const QSizeF &size, float alpha, const QString &folder = QString()) const;

    // ---- Fields ----
    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }
    // Thread-safe; observers hear thumbnailChanged().
    QImage thumbnail() const;
    void setThumbnail(const QImage &image);
    QString fileFormat() const { return m_fileFormat; }
    void setFileFormat(const QString &v) { m_fileFormat = v; }
    // Tags found in the file; null when absent.
    QString movie() const { return m_movie; }
    void setMovie(const QString &v) { m_movie = v; }
    QString performer() const { return m_performer; }
    void setPerformer(const QString &v) { m_performer = v; }
    QString comment() const { return m_comment; }
    void setComment(const QString &v) { m_comment = v; }

    // Probed streams in probe order; audio and subtitle lists also hold the external files the
    // user added (KWTExtAudio, KWTExtSubtitle) after the inner tracks.
    QList<std::shared_ptr<KWTVideo>> &videoTracks() { return m_videoTracks; }
    const QList<std::shared_ptr<KWTVideo>> &videoTracks() const { return m_videoTracks; }
    void setVideoTracks(const QList<std::shared_ptr<KWTVideo>> &v) { m_videoTracks = v; }
    QList<std::shared_ptr<KWTAudio>> &audioTracks() { return m_audioTracks; }
    const QList<std::shared_ptr<KWTAudio>> &audioTracks() const { return m_audioTracks; }
    void setAudioTracks(const QList<std::shared_ptr<KWTAudio>> &v) { m_audioTracks = v; }
    QList<std::shared_ptr<KWTSubtitle>> &subtitleTracks() { return m_subtitleTracks; }
    const QList<std::shared_ptr<KWTSubtitle>> &subtitleTracks() const { return m_subtitleTracks; }
    void setSubtitleTracks(const QList<std::shared_ptr<KWTSubtitle>> &v) { m_subtitleTracks = v; }

    // Track choice and edits; never null (setting null is ignored).
    std::shared_ptr<KWNodeSetting> setting() const { return m_setting; }
    void setSetting(const std::shared_ptr<KWNodeSetting> &v)
    {
        if (v)
            m_setting = v;
    }
    // The target profile (a private copy); null until one is known.
    std::shared_ptr<KWProfile> profile() const { return m_profile; }
    // Stores a copy. The first profile the item gets also receives a recommended video bitrate
    // for the item (the given object is changed before it is copied).
    void setProfile(const std::shared_ptr<KWProfile> &profile);
    std::shared_ptr<KWNodeInfo> nodeInfo() const { return m_nodeInfo; }
    void setNodeInfo(const std::shared_ptr<KWNodeInfo> &v) { m_nodeInfo = v; }
    // Full path of the file the last conversion of this item wrote (set by the builders).
    QString outputName() const { return m_outputName; }
    void setOutputName(const QString &v) { m_outputName = v; }
    // The av encoder counted as many video and audio streams as MediaInfo.
    bool sameStreams() const { return m_sameStreams; }
    void setSameStreams(bool v) { m_sameStreams = v; }

    // The track at the setting's index; null when the index is outside the list.
    std::shared_ptr<KWTVideo> selectedVideoTrack() const;
    std::shared_ptr<KWTAudio> selectedAudioTrack() const;
    std::shared_ptr<KWTSubtitle> selectedSubtitleTrack() const;

    // ---- Probing ----
    // Queues a thumbnail grab (KWThumbnailCapture.h); returns at once.
    void fetchThumbnail();
    // Probes the file into the item: true when it opened and has a usable video stream. A
    // missing MediaInfo library, a non-regular file, a failed open, no video and a damaged
    // value each fail with a log line, and loadFailure() says why.
    bool loadMediaFile(const QString &path);
    // The probing steps over an opened source (openedFiles: what its open returned); path names
    // the file in log lines and for the cross-check probe. A source that MediaInfo finds cut
    // short fails as CutShort whatever else it lacks: the missing end is what hides the rest.
    bool loadMediaFileFromSource(const KWMediaInfoSource &source, size_t openedFiles, const QString &path,
                                 const KWStreamCountProbe &streamCountProbe);
    // One record per stream. A value that cannot be read fails the whole list (nullopt, logged).
    // Video streams without a size and frame rate are left out.
    static std::optional<QList<std::shared_ptr<KWTVideo>>> loadVideoInfoVideoCount(const KWMediaInfoSource &source,
                                                                                   size_t count);
    static std::optional<QList<std::shared_ptr<KWTAudio>>> loadAudioInfoAudioCount(const KWMediaInfoSource &source,
                                                                                   size_t count);
    static QList<std::shared_ptr<KWTSubtitle>> loadSubtitleInfoSubtitleCount(const KWMediaInfoSource &source,
                                                                            size_t count);
    // Appends the ".srt" files of folder (not its sub-folders) whose names start with the
    // video's file name without extension, ignoring case ("*" and "?" in that name match any
    // text and any one character), as external subtitles in name order.
    void loadExtraSubtitleAtPath(const QString &folder);
    // The av encoder's stream counts of a file (its in-process probe).
    static std::optional<KWStreamCounts> avEncoderStreamCounts(const QString &path);
    // Why the last loadMediaFile or loadMediaFileFromSource failed; None after a success.
    KWFileLoadFailure loadFailure() const { return m_loadFailure; }

    // ---- Player (ZQMPlayerPlaybackProtocol) ----
    QStringList ZQMPlayerPlaybackParameters() const override;
    QStringList ZQMPlayerPlaybackRequestNewUpdateCommands() const override { return {}; }

    // ---- Edits (KWVideoEditProtocol; KWFileNode+Edit.cpp) ----
    // The one-field operations act on the item's own setting (KWVideoEditForwarding).
    void resetGeneral() override;
    void resetTrim() override;
    void resetCrop() override;
    void addExtraSubtitle(const QString &path) override;
    void selectSubtitleAtIndexExtraSubtitle(unsigned index, bool extraSubtitle) override;
    QSizeF aspectOfSelectedVideoTrack() const override { return QSizeF(-1, -1); }
    std::shared_ptr<KWBaseEditSetting> editSetting() const override { return m_setting; }
    // A copy of the setting; track indexes that do not point at one of this item's tracks are
    // mended: the video index to 0 (every file item has a video track); the audio index, -1
    // included, keeps the item's own choice.
    // A setting of another kind of item brings its edits only; the item's own choice stays.
    void setEditSetting(const std::shared_ptr<KWBaseEditSetting> &setting) override;

    // Seconds of the selected video track; stored as fractions of its duration (0 when the
    // track has no duration).
    unsigned trimStartTime() const override;
    void setTrimStartTime(int seconds) override;
    unsigned trimEndTime() const override;
    void setTrimEndTime(unsigned seconds) override;
    // Pixels of the selected video track; stored as fractions of its size (0 for a side of
    // size 0). The zero rectangle leaves the crop unchanged.
    KWFloatRect cropRect() const override;
    void setCropRect(const KWFloatRect &rect) override;
    int indexOfSubtitleType() const override;
    int indexOfInnerSubtitle() const override;
    // "Track%d [language]" per inner subtitle (exactly KWTSubtitle); "No Subtitle" when none.
    QStringList innerSubtitlesName() const override;
    // The external subtitle's values, or the class defaults without one; setters do nothing
    // without one.
    QString extraSubtitlePath() const override;
    void setExtraSubtitlePath(const QString &path) override;
    QString extraSubtitleCodePage() const override;
    void setExtraSubtitleCodePage(const QString &codePage) override;
    QString extraSubtitleLanguage() const override;
    void setExtraSubtitleLanguage(const QString &language) override;
    unsigned extraSubtitleFontSize() const override;
    void setExtraSubtitleFontSize(unsigned size) override;
    // Pixels of the selected video track; every rectangle is stored, the zero one included.
    KWFloatRect watermarkRect() const override;
    void setWatermarkRect(const KWFloatRect &rect) override;
    QSizeF resolutionOfSelectedVideoTrack() const override;
    // Overwrites the selected track's size (cut to whole pixels) with what the player reports.
    void setResolutionOfSelectedVideoTrack(const QSizeF &size) override;
    // Whole seconds of the selected video track.
    int currentVideoTrackDuration() const override;
    // Stores the player's duration only when probing found none.
    void setCurrentVideoTrackDuration(int seconds) override;

    // ---- Profile (KWProfileProtocol) ----
    int audioChannelOfSelectTrack() const override;
    std::shared_ptr<KWProfile> curProfileOfSelectTrack() const override { return m_profile; }
    void setCurProfileOfSelectTrack(const std::shared_ptr<KWProfile> &profile) override { setProfile(profile); }

    // ---- Tags (KWNodeInfoProtocol) ----
    std::shared_ptr<KWNodeInfo> nodeInfoOfSelectTrack() const override { return m_nodeInfo; }
    void setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info) override;

protected:
    KWNodeSetting &editTarget() const override { return *m_setting; }

private:
    int countOfInnerSubtitle() const;
    // The last subtitle track when it is exactly a KWTExtSubtitle; null otherwise.
    std::shared_ptr<KWTExtSubtitle> externalSubtitle() const;

    QString m_path;
    mutable std::mutex m_thumbnailMutex;
    QImage m_thumbnail;
    QString m_fileFormat;
    QString m_movie;
    QString m_performer;
    QString m_comment;
    QList<std::shared_ptr<KWTVideo>> m_videoTracks;
    QList<std::shared_ptr<KWTAudio>> m_audioTracks;
    QList<std::shared_ptr<KWTSubtitle>> m_subtitleTracks;
    std::shared_ptr<KWNodeSetting> m_setting;
    std::shared_ptr<KWProfile> m_profile;
    std::shared_ptr<KWNodeInfo> m_nodeInfo;
    QString m_outputName;
    bool m_sameStreams = false;
    KWFileLoadFailure m_loadFailure = KWFileLoadFailure::None;
};

// Recommended video bitrate (kbit/s) of the profile for an item and output size: exactly a file
// item gets the estimate from its selected video track's size and the quality phase of the
// profile it carries; any other item (file group, DVD title, slideshow) the profile's phase-1
// bitrate.
float KWRecommendBitrateResolution(const KWProfile &profile, const ZQBasicMediaNode *item, const QSizeF &resolution);

// Whether a file name without extension belongs to a video's base name under the pattern
// "base*" compared ignoring case, "*" and "?" in the base acting as wildcards.
bool KWSubtitleNameMatchesVideo(const QString &subtitleBaseName, const QString &videoBaseName);

// The last component of a path without its extension (the text after its last point, unless
// that point begins the name): "/a/Movie.en.srt" gives "Movie.en", "/a/.hidden" stays ".hidden".
QString KWFileBaseName(const QString &path);
