#pragma once
// DVD items made by hand for the DVD builder tests: one 1000 s title of 720x480 at 16:9 and 25 fps
// with two audio tracks ("English" 2 channels, "French" 6 channels), a profile whose values a
// case changes, and the record's words.

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWMEncoder.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <memory>

namespace velmora::test {

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using Argument = std::unique_ptr<KWArgument, ArgumentDeleter>;

inline QStringList words(const KWArgument *argument)
{
    QStringList list;
    for (int i = 0; argument && i < argument->argc; ++i)
        list.append(QString::fromUtf8(argument->argv[i]));
    return list;
}

// A DVD profile: 640x360 at 16:9 and 25 fps, 1500 kbit/s, MP3 audio at 44100 Hz, 2 channels,
// 128 kbit/s, suffix avi, Xvid; the changes put over it.
inline std::shared_ptr<KWProfile> makeDVDProfile(const QVariantMap &changes = {})
{
    QVariantMap values = {
        {"FileFormat", "avi"},
        {"FileNameSuffix", "avi"},
        {"VideoResolution", defaultValueSetting("640x360")},
        {"VideoAspect", defaultValueSetting("16x9")},
        {"VideoFrameRate", defaultValueSetting("25")},
        {"VideoCodec", defaultValueSetting("xvid")},
        {"AudioCodec", defaultValueSetting("mp3")},
    };
    for (auto it = changes.begin(); it != changes.end(); ++it)
        values.insert(it.key(), it.value());
    return makeProfile(h264ProfileDictionary(values));
}

inline std::shared_ptr<KWDVDTitle> makeDVDTitle(int index, int length = 1000, int width = 720, int height = 480)
{
    auto title = KWDVDTitle::title();
    title->setIndex(index);
    title->setLength(length);
    title->setFps(25);
    title->setIsSelected(true);
    auto video = std::make_shared<KWDVDTVideo>();
    video->setVideoResolution(QSizeF(width, height));
    video->setVideoAspect(QSizeF(16, 9));
    title->videoTracks().append(video);
    const struct {
        const char *language;
        int channels;
    } audio[] = {{"English", 2}, {"French", 6}};
    for (int i = 0; i < 2; ++i) {
        auto track = std::make_shared<KWDVDTAudio>();
        track->setIndex(i);
        track->setAudioID(128 + i);
        track->setAudioLang(QString::fromLatin1(audio[i].language));
        track->setChannel(audio[i].channels);
        track->setAudioCodec(QStringLiteral("ac3"));
        title->audioTracks().append(track);
    }
    return title;
}

// A DVD item of the folder /discs/Movie (or the given source) with the titles, output name
// "Movie", no other tags, and the profile.
inline std::shared_ptr<KWDVDNode> makeDVDItem(const std::shared_ptr<KWProfile> &profile, int titleCount = 1,
                                              const QString &source = QStringLiteral("/discs/Movie"))
{
    KWDVDTitleList titles;
    for (int i = 0; i < titleCount; ++i)
        titles.append(makeDVDTitle(i));
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(titles, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    auto info = std::make_shared<KWNodeInfo>();
    info->setOutputName(QStringLiteral("Movie"));
    info->setDisplayName(QStringLiteral("Movie"));
    node->setNodeInfo(info);
    node->setProfile(profile);
    return node;
}

inline KWConvertOptions makeDVDOptions(const QString &outputDir, int threads = 2)
{
    KWConvertOptions options{};
    options.threads = threads;
    EXPECT_TRUE(KWConvertOptionsSetOutputDir(&options, outputDir));
    return options;
}

} // namespace velmora::test
