#pragma once
// Items, profiles and records for the builder tests. Golden-vector tests use items whose tracks
// are set by hand (durations, rates and codecs chosen for the case); the engine tests probe
// generated fixtures instead.

#include "Utilities/Utilities.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <cstring>
#include <memory>

namespace velmora::test {

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using Argument = std::unique_ptr<KWArgument, ArgumentDeleter>;

// The arguments of a record in use.
inline QStringList words(const KWArgument *argument)
{
    QStringList list;
    if (!argument)
        return list;
    for (int i = 0; i < argument->argc; ++i)
        list.append(QString::fromUtf8(argument->argv[i]));
    return list;
}

// An H.264 profile as the catalogue writes one, with the values a case changes put over it.
inline QVariantMap h264ProfileDictionary(const QVariantMap &changes = {})
{
    const auto setting = [](const QString &value) { return QVariantMap{{"DefaultValue", value}}; };
    QVariantMap dict = {
        {"ID", 2001001},
        {"FileFormat", "mp4"},
        {"FileNameSuffix", "mp4"},
        {"ArgvAssembler", "Video_To_H264_With_AVEncoder"},
        {"QualityPhase", 1},
        {"VideoQuality",
         QVariantMap{{"DefaultValue", "1500"},
                     {"MinVideoBitrate", 300},
                     {"MaxVideoBitrate", 2500},
                     {"VideoBitratePhases", QVariantList{"1000", "1500", "2000"}},
                     {"BitrateModel", QVariantMap{{"DefaultValue", "VBR"}, {"Editable", "YES"}}}}},
        {"VideoFrameRate", setting("29.97")},
        {"VideoCodec", setting("h264")},
        {"VideoResolution", setting("keep origin")},
        {"VideoAspect", setting("4x3")},
        {"AudioQuality", setting("128")},
        {"AudioSampleRate", setting("44100")},
        {"AudioCodec", setting("aac")},
        {"AudioChannel", setting("2")},
    };
    for (auto it = changes.begin(); it != changes.end(); ++it)
        dict.insert(it.key(), it.value());
    return dict;
}

inline std::shared_ptr<KWProfile> makeProfile(const QVariantMap &dict = h264ProfileDictionary())
{
    auto profile = KWProfile::parserFromContentOfFile(QString());
    EXPECT_TRUE(profile->loadValueFromDictionary(dict));
    return profile;
}

// Gives the item a copy of the profile and puts the profile's own video bitrate back (an item's
// first profile gets a bitrate recommended for its picture).
inline void giveProfile(KWFileNode &item, const std::shared_ptr<KWProfile> &profile)
{
    const QString bitrate = profile->videoQuality() ? profile->videoQuality()->currentValue() : QString();
    item.setProfile(profile);
    if (item.profile()->videoQuality())
        item.profile()->videoQuality()->setCurrentValue(bitrate);
}

inline std::shared_ptr<KWTVideo> videoTrack(int width, int height, float duration, float fps, int vid = 1,
                                            const QString &codec = QStringLiteral("AVC"))
{
    auto track = std::make_shared<KWTVideo>();
    track->setVid(vid);
    track->setWidth(width);
    track->setHeight(height);
    track->setDuration(duration);
    track->setFps(fps);
    track->setCodec(codec);
    return track;
}

inline std::shared_ptr<KWTAudio> audioTrack(int aid = 2)
{
    auto track = std::make_shared<KWTAudio>();
    track->setAid(aid);
    track->setChannel(2);
    track->setSamplingRate(44100);
    return track;
}

// An MP4 item of 1280x720 at 29.97 fps and 100 s with one audio track, streams agreeing, output
// name "clip", no tags, the H.264 profile.
inline std::shared_ptr<KWFileNode> makeItem(const std::shared_ptr<KWProfile> &profile = makeProfile())
{
    auto item = KWFileNode::createNode();
    item->setPath(QStringLiteral("/media/source.mp4"));
    item->setFileFormat(QStringLiteral("MPEG-4"));
    item->setVideoTracks({videoTrack(1280, 720, 100.0f, 29.97f)});
    item->setAudioTracks({audioTrack()});
    item->setSameStreams(true);
    item->setting()->setVideoIndex(0);
    item->setting()->setAudioIndex(0);
    item->setting()->setSubtitleIndex(-1);
    item->setting()->setVolume(100);
    auto info = std::make_shared<KWNodeInfo>();
    info->setOutputName(QStringLiteral("clip"));
    item->setNodeInfo(info);
    giveProfile(*item, profile);
    return item;
}

// Options with the processor count as threads (no "-threads") and the output folder given.
inline KWConvertOptions makeOptions(const QString &outputDir)
{
    KWConvertOptions options{};
    options.threads = KWProcessorCount();
    EXPECT_TRUE(KWConvertOptionsSetOutputDir(&options, outputDir));
    return options;
}

// The builders' temporary files go to a folder of the test while the object lives.
class ScopedArgvTemporaryFolder {
public:
    explicit ScopedArgvTemporaryFolder(const QString &folder) : m_folder(folder)
    {
        KWAVVideoArgvSetTemporaryFolder(folder);
    }
    ~ScopedArgvTemporaryFolder() { KWAVVideoArgvSetTemporaryFolder(QString()); }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};

} // namespace velmora::test
