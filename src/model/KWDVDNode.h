#pragma once
// The task-list item of one DVD source: the source, its titles (the item's children), one
// output profile for every title, the output name and tags, the cover picture, and the title the
// user is looking at (titleSelected). The preview player plays that title and the video editor
// edits it: every edit operation of the item acts on that title's setting, converting between
// the editor's seconds and pixels and the setting's fractions.
//
// Items are made on the DVD source sheet's analysis thread and used on the main thread once
// handed over; the conversion run reads them. The cover look-up stores the thumbnail and the
// cover flag on the GUI thread; both are guarded all the same.

#include "model/KWBaseEditSetting.h"
#include "model/KWDVDTitle.h"
#include "model/KWNodeInfoProtocol.h"
#include "model/KWProfileProtocol.h"
#include "model/KWVideoEditForwarding.h"
#include "model/ZQBasicMediaNode.h"
#include "model/ZQMPlayerPlaybackProtocol.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <atomic>
#include <memory>
#include <mutex>

class KWProfile;
class ZQDVDSourceInfo;

// Genre tag of a DVD item's output.
inline const QString kKWDVDDefaultGenre = QStringLiteral("Movie");

class KWDVDNode : public ZQBasicMediaNode,
                  public ZQMPlayerPlaybackProtocol,
                  public KWVideoEditForwarding,
                  public KWProfileProtocol,
                  public KWNodeInfoProtocol {
public:
    ZQNodeKind nodeKind() const override { return ZQNodeKind::DVD; }
    static bool isKindOf(ZQNodeKind kind) { return kind == ZQNodeKind::DVD || kind == ZQNodeKind::DVDGroupTitle; }
    // Media type 2, no titles, title 0 selected, no merge, no cover; a copy of the last-used DVD
    // profile (there may be none) and empty tags.
    KWDVDNode();
    ~KWDVDNode() override;

    // A new item for a read: the source, the titles as its children (the item becomes their
    // parent), a cover look-up queued (ZQDVDInfoCapture), and tags named after the source.
    static std::shared_ptr<KWDVDNode> dvdNodeWithDataSourceInfo(const KWDVDTitleList &titles,
                                                                const std::shared_ptr<ZQDVDSourceInfo> &sourceInfo);
    // The same for the dictionary a read returned (ZQDVDUtilities::readDVDIFODevice): its
    // "listOfTitles"; a missing or malformed list gives an item without titles (logged).
    static std::shared_ptr<KWDVDNode> dvdNodeWithDataSourceInfo(const QVariantMap &data,
                                                                const std::shared_ptr<ZQDVDSourceInfo> &sourceInfo);

    // Output name and display name: the source's name without extension; genre "Movie"; the
    // product name as artist.
    void initializeConfigOnDidLoadDVDInfo();
    // Position of the first of the longest titles (by their own index), -1 when there is no
    // title longer than 0 s.
    int indexOfMainTitle() const;

    // ---- Fields ----
    // The titles, in the read's order (the children, each cast to a title).
    KWDVDTitleList titles() const;
    // The title at a position; null outside the list.
    std::shared_ptr<KWDVDTitle> titleAtIndex(int index) const;
    // The title that titleSelected names; null when it names none.
    std::shared_ptr<KWDVDTitle> selectedTitle() const { return titleAtIndex(m_titleSelected); }

    std::shared_ptr<ZQDVDSourceInfo> sourceInfo() const { return m_sourceInfo; }
    void setSourceInfo(const std::shared_ptr<ZQDVDSourceInfo> &v) { m_sourceInfo = v; }
    // Cover picture or placeholder. Thread-safe; observers hear thumbnailChanged().
    QImage thumbnail() const;
    void setThumbnail(const QImage &image);
    // Whether a cover picture was found for the disc.
    bool dvdCover() const { return m_dvdCover.load(); }
    void setDvdCover(bool v) { m_dvdCover.store(v); }
    // Position in titles() of the title shown and edited; observers hear titleSelectedChanged().
    int titleSelected() const { return m_titleSelected; }
    void setTitleSelected(int index);
    // The output profile of every title (a private copy); null when none is known.
    std::shared_ptr<KWProfile> profile() const { return m_profile; }
    void setProfile(const std::shared_ptr<KWProfile> &profile);
    std::shared_ptr<KWNodeInfo> nodeInfo() const { return m_nodeInfo; }
    void setNodeInfo(const std::shared_ptr<KWNodeInfo> &v) { m_nodeInfo = v; }
    // The selected titles become one output; observers hear mergeIntoOneChanged().
    bool mergeIntoOne() const { return m_mergeIntoOne; }
    void setMergeIntoOne(bool v);

    // ---- Player (ZQMPlayerPlaybackProtocol) ----
    // "dvdnav://<titleSelected + 1>", "-dvd-device", the source's playback path, "-identify",
    // "-slave", "-nosub", "-vf", "yadif=0".
    QStringList ZQMPlayerPlaybackParameters() const override;
    QStringList ZQMPlayerPlaybackRequestNewUpdateCommands() const override { return {}; }

    // ---- Edits of the selected title (KWVideoEditProtocol; KWDVDNode+Edit.cpp) ----
    // The one-field operations act on editTarget() (KWVideoEditForwarding). Without a selected
    // title the edits go to a setting of the item's own that nothing converts, and the
    // track-dependent values read as zero.
    void resetGeneral() override;
    void resetTrim() override;
    void resetCrop() override;
    // Replaces the path of the title's external subtitle (its other values stay), or appends a
    // new one for the file.
    void addExtraSubtitle(const QString &path) override;
    // While subtitles are enabled: a disc track by position, the last track with
    // extraSubtitle, or, for the position after the disc's tracks (the "Forced Subtitle"
    // entry), forced subtitles only. With subtitles off, no subtitle.
    void selectSubtitleAtIndexExtraSubtitle(unsigned index, bool extraSubtitle) override;
    // The selected video track's display aspect ((-1, -1) without one).
    QSizeF aspectOfSelectedVideoTrack() const override;
    std::shared_ptr<KWBaseEditSetting> editSetting() const override;
    // The selected title stores a copy with checked track positions (KWDVDTitle::setSetting).
    void setEditSetting(const std::shared_ptr<KWBaseEditSetting> &setting) override;

    // Seconds of the title, stored as fractions of its length: a start outside 0..length stores
    // 0, an end past the length stores 1; a title of length 0 stores 0 and 1.
    unsigned trimStartTime() const override;
    void setTrimStartTime(int seconds) override;
    unsigned trimEndTime() const override;
    void setTrimEndTime(unsigned seconds) override;
    // Pixels of the selected video track's picture, stored as fractions of it (0 for a side of
    // size 0); every rectangle is stored, the zero one included.
    KWFloatRect cropRect() const override;
    void setCropRect(const KWFloatRect &rect) override;
    // 0 a disc subtitle, forced subtitles or none is chosen; 1 an external subtitle is chosen,
    // or nothing is chosen and the title has no disc subtitle.
    int indexOfSubtitleType() const override;
    // Entry of innerSubtitlesName() that shows the choice: the disc track, the "Forced Subtitle"
    // entry for forced subtitles only, else 0.
    int indexOfInnerSubtitle() const override;
    // "Track<n> [<language>]" per disc subtitle, then "Forced Subtitle"; empty without disc
    // subtitles.
    QStringList innerSubtitlesName() const override;
    // The title's external subtitle (its last track when that is a KWDVDTExtSubtitle): its
    // values, or the class defaults without one; setters do nothing without one.
    QString extraSubtitlePath() const override;
    void setExtraSubtitlePath(const QString &path) override;
    QString extraSubtitleCodePage() const override;
    void setExtraSubtitleCodePage(const QString &codePage) override;
    QString extraSubtitleLanguage() const override;
    void setExtraSubtitleLanguage(const QString &language) override;
    unsigned extraSubtitleFontSize() const override;
    void setExtraSubtitleFontSize(unsigned size) override;
    KWFloatRect watermarkRect() const override;
    void setWatermarkRect(const KWFloatRect &rect) override;
    // The selected video track's picture size (read or overwritten).
    QSizeF resolutionOfSelectedVideoTrack() const override;
    void setResolutionOfSelectedVideoTrack(const QSizeF &size) override;
    // The title's length in seconds (read or overwritten).
    int currentVideoTrackDuration() const override;
    void setCurrentVideoTrackDuration(int seconds) override;

    // ---- Profile (KWProfileProtocol) ----
    // No channel limit: the settings sheet offers every channel count of the profile.
    int audioChannelOfSelectTrack() const override { return kKWUnlimitedAudioChannels; }
    std::shared_ptr<KWProfile> curProfileOfSelectTrack() const override { return m_profile; }
    void setCurProfileOfSelectTrack(const std::shared_ptr<KWProfile> &profile) override { setProfile(profile); }

    // ---- Tags (KWNodeInfoProtocol) ----
    std::shared_ptr<KWNodeInfo> nodeInfoOfSelectTrack() const override { return m_nodeInfo; }
    void setNodeInfoOfSelectTrack(const std::shared_ptr<KWNodeInfo> &info) override;

protected:
    // Appends a title; with adopt the item becomes its parent.
    void appendTitle(const std::shared_ptr<KWDVDTitle> &title, bool adopt);
    // The selected title's setting, or the item's own detached one when no title is selected.
    KWDVDTitleSetting &editTarget() const override;

private:
    // The selected title's selected video track; null without one.
    std::shared_ptr<KWDVDTVideo> selectedVideoTrack() const;
    // The number of the selected title's disc subtitle tracks (not external).
    int countOfDiscSubtitles() const;
    // The number of entries of innerSubtitlesName(): the disc tracks plus the forced-subtitles
    // entry, or 0 without disc tracks.
    int countOfInnerSubtitle() const;
    // The selected title's last subtitle track when it is exactly a KWDVDTExtSubtitle.
    std::shared_ptr<KWDVDTExtSubtitle> externalSubtitle() const;

    mutable std::mutex m_thumbnailMutex;
    QImage m_thumbnail;
    std::atomic<bool> m_dvdCover{false};
    int m_titleSelected = 0;
    std::shared_ptr<ZQDVDSourceInfo> m_sourceInfo;
    std::shared_ptr<KWProfile> m_profile;
    std::shared_ptr<KWNodeInfo> m_nodeInfo;
    bool m_mergeIntoOne = false;
    std::shared_ptr<KWDVDTitleSetting> m_detachedSetting;
};
