#pragma once
// Items, profiles and records for the builder tests. Golden-vector tests use items whose tracks
// are set by hand (durations, rates and codecs chosen for the case); the engine tests probe
// generated fixtures instead.

#include "Utilities/Utilities.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <cstring>
#include <memory>

namespace velmora::test {

// One SubRip cue: the least that ffmpeg reads as a subtitle file (the builders leave out a file it
// cannot read).
inline const QByteArray kSubRipCue = QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA cue\n");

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

// Gives the item a copy of the profile and puts the profile's own video bitrate back (an item's
// first profile gets a bitrate recommended for its picture).
inline void giveProfile(KWFileNode &item, const std::shared_ptr<KWProfile> &profile)
{
    const QString bitrate = profile->videoQuality() ? profile->videoQuality()->currentValue() : QString();
    item.setProfile(profile);
    if (item.profile()->videoQuality())
        item.profile()->videoQuality()->setCurrentValue(bitrate);
}

// An MP4 item of 1280x720 at 29.97 fps and 100 s with one audio track, streams agreeing, output
// name "clip", no tags, the H.264 profile.
inline std::shared_ptr<KWFileNode> makeItem(const std::shared_ptr<KWProfile> &profile = makeProfile())
{
    auto item = makeFileItem(QStringLiteral("/media/source.mp4"), QStringLiteral("clip"),
                             {videoTrack(1280, 720, 100.0f, 29.97f)}, {audioTrack()});
    item->setting()->setVideoIndex(0);
    item->setting()->setAudioIndex(0);
    item->setting()->setSubtitleIndex(-1);
    item->setting()->setVolume(100);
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
