#pragma once
// Profiles, tracks and file items made by hand, shared by the builder, manager and run tests.

#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileNode.h"

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

namespace velmora::test {

// A profile setting with only its default value.
inline QVariantMap defaultValueSetting(const QString &value)
{
    return QVariantMap{{"DefaultValue", value}};
}

// An H.264 profile as the catalogue writes one, with the values a case changes put over it.
inline QVariantMap h264ProfileDictionary(const QVariantMap &changes = {})
{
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
        {"VideoFrameRate", defaultValueSetting("29.97")},
        {"VideoCodec", defaultValueSetting("h264")},
        {"VideoResolution", defaultValueSetting("keep origin")},
        {"VideoAspect", defaultValueSetting("4x3")},
        {"AudioQuality", defaultValueSetting("128")},
        {"AudioSampleRate", defaultValueSetting("44100")},
        {"AudioCodec", defaultValueSetting("aac")},
        {"AudioChannel", defaultValueSetting("2")},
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

// An MPEG-4 file item of the source (which need not exist) with the tracks, streams agreeing,
// and the output name; no profile yet.
inline std::shared_ptr<KWFileNode> makeFileItem(const QString &path, const QString &outputName,
                                                const QList<std::shared_ptr<KWTVideo>> &video,
                                                const QList<std::shared_ptr<KWTAudio>> &audio = {})
{
    auto item = KWFileNode::createNode();
    item->setPath(path);
    item->setFileFormat(QStringLiteral("MPEG-4"));
    item->setVideoTracks(video);
    if (!audio.isEmpty())
        item->setAudioTracks(audio);
    item->setSameStreams(true);
    auto info = std::make_shared<KWNodeInfo>();
    info->setOutputName(outputName);
    item->setNodeInfo(info);
    return item;
}

} // namespace velmora::test
