#pragma once
// One title of a DVD item: its playing time, frame rate, video, audio and subtitle tracks, the
// user's edit setting (with the chosen tracks), its output name and thumbnail. The DVD structure
// reader makes titles on the DVD source sheet's analysis thread; from then on they belong to
// one DVD item (their parent) and are used on the main thread and read by the conversion run.

#include "model/KWBaseEditSetting.h"
#include "model/KWDVDTrack.h"
#include "model/ZQBasicMediaNode.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

// The edits of a DVD title plus the chosen video, audio and subtitle track positions.
//
// Unlike a file item's setting, no reset touches the on/off switches, and the watermark reset
// leaves font and colour unset.
class KWDVDTitleSetting : public KWBaseEditSetting {
public:
    // Edit defaults (general edit on, volume 100, trim 0..1, crop (0, 0, 1, 1), watermark type 1
    // at (0.3, 0.3, 0.3, 0.3) with transparency 50), videoIndex 0, audioIndex 0, subtitleIndex -1.
    KWDVDTitleSetting();

    // A new title setting with every edit field and the subtitle position; video and audio
    // positions start over at 0.
    std::shared_ptr<KWBaseEditSetting> clone() const override;
    std::shared_ptr<KWDVDTitleSetting> copy() const { return std::static_pointer_cast<KWDVDTitleSetting>(clone()); }

    // A title setting made from any item's setting: its class's own copy (clone()), with the
    // track positions that copy carries (a file item's setting brings video and audio, a title
    // setting the subtitle); a setting that has no positions takes `positions`' ones.
    static std::shared_ptr<KWDVDTitleSetting> titleSettingFromSetting(const KWBaseEditSetting &setting,
                                                                      const KWDVDTitleSetting &positions);

    void resetGeneralEdit();     // volume 100
    void resetSubtitleEdit();    // subtitle position 100
    void resetTrimEdit();        // trim 0.0 to 1.0
    void resetCropEdit();        // no automatic crop, aspect preset 1, rectangle (0, 0, 1, 1)
    void resetEffectEdit();      // effect 0
    void resetWatermarkEdit();   // type 1, no picture or text, (0.3, 0.3, 0.3, 0.3), 50

    int videoIndex() const { return m_videoIndex; }
    void setVideoIndex(int v) { m_videoIndex = v; }
    // -1: no audio.
    int audioIndex() const { return m_audioIndex; }
    void setAudioIndex(int v) { m_audioIndex = v; }
    // -1: no subtitle.
    int subtitleIndex() const { return m_subtitleIndex; }
    void setSubtitleIndex(int v) { m_subtitleIndex = v; }

private:
    int m_videoIndex = 0;
    int m_audioIndex = 0;
    int m_subtitleIndex = -1;
};

class KWDVDTitle : public ZQBasicMediaNode {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::DVDTitle; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::DVDTitle; }
    // Empty track lists, a new setting, media type 3; index, length, fps and frames 0.
    KWDVDTitle();
    ~KWDVDTitle() override;

    static std::shared_ptr<KWDVDTitle> title() { return std::make_shared<KWDVDTitle>(); }

    // Stores a title setting made from the given one (titleSettingFromSetting) whose track
    // positions are checked against this title's tracks: a video or audio position past the
    // tracks, and audio -1, fall back to the current one; a subtitle position past the tracks
    // brings back the current subtitle position and subtitle switch. Video and subtitle -1 pass.
    // Null is ignored.
    void setSetting(const std::shared_ptr<KWBaseEditSetting> &setting);
    std::shared_ptr<KWDVDTitleSetting> setting() const { return m_setting; }

    // Chooses the default audio track (the setting's audioIndex) once the tracks are read: among
    // tracks with a positive stream id in the preferred audio language (the settings'), else in
    // the system's first language, the one with the most channels whose codec ranks at least as
    // high as the one kept (KWDVDTAudio::audioCodecPriority); an equal channel count never
    // replaces. Track 0 when nothing matches; -1 without audio tracks.
    void initializeTracksIndexOnDidLoadDVDTitleInfo();

    // The title the reader marked as the disc's main title.
    bool isMainTitle() const { return m_isMainTitle; }
    void setIsMainTitle(bool v) { m_isMainTitle = v; }
    // To be converted; observers hear isSelectedChanged() when it changes.
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool v);
    // Title number in the reader's order, from 0 (the engines get index + 1).
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    // Playing time in whole seconds.
    int length() const { return m_length; }
    void setLength(int v) { m_length = v; }
    // 25.0, 29.97, or 0 when the disc gives no rate.
    float fps() const { return m_fps; }
    void setFps(float v) { m_fps = v; }
    float frames() const { return m_frames; }
    void setFrames(float v) { m_frames = v; }
    // The file the last argument builder wrote for this title; null until then.
    QString outputName() const { return m_outputName; }
    void setOutputName(const QString &v) { m_outputName = v; }
    QImage thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage &v) { m_thumbnail = v; }

    // Track lists, filled in place; external subtitles follow the disc's own.
    QList<std::shared_ptr<KWDVDTVideo>> &videoTracks() { return m_videoTracks; }
    const QList<std::shared_ptr<KWDVDTVideo>> &videoTracks() const { return m_videoTracks; }
    QList<std::shared_ptr<KWDVDTAudio>> &audioTracks() { return m_audioTracks; }
    const QList<std::shared_ptr<KWDVDTAudio>> &audioTracks() const { return m_audioTracks; }
    QList<std::shared_ptr<KWDVDTSubtitle>> &subtitleTracks() { return m_subtitleTracks; }
    const QList<std::shared_ptr<KWDVDTSubtitle>> &subtitleTracks() const { return m_subtitleTracks; }

    // The track at the setting's position; null when the position names no track.
    std::shared_ptr<KWDVDTVideo> selectedVideoTrack() const;
    std::shared_ptr<KWDVDTAudio> selectedAudioTrack() const;
    std::shared_ptr<KWDVDTSubtitle> selectedSubtitleTrack() const;

private:
    bool m_isMainTitle = false;
    bool m_isSelected = false;
    int m_index = 0;
    int m_length = 0;
    QList<std::shared_ptr<KWDVDTVideo>> m_videoTracks;
    QList<std::shared_ptr<KWDVDTAudio>> m_audioTracks;
    QList<std::shared_ptr<KWDVDTSubtitle>> m_subtitleTracks;
    float m_fps = 0;
    float m_frames = 0;
    std::shared_ptr<KWDVDTitleSetting> m_setting;
    QString m_outputName;
    QImage m_thumbnail;
};

// The titles of one read, in the reader's order.
using KWDVDTitleList = QList<std::shared_ptr<KWDVDTitle>>;
