#pragma once
// Running DVD builder vectors on the real engines and reading the results: the generated PAL disc
// read as the DVD source sheet reads it, one pass through the encoder core, and ffprobe, ffmpeg's
// loudness and tone figures, and a frame of the output.
//
// PAL title 1: 6 s, 720x576 16:9, AC-3 "en" 440 Hz and "fr" 660 Hz, a forced yellow subpicture
// (240x48 at 240,480) from 0.5 s to 4 s. Title 2: 3 s, 352x288 4:3, mono MPEG audio.

#include "DVDArgvTestSupport.h"
#include "support/MediaProbe.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWMEncoderCore.h"
#include "model/KWDVDUtility.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <cmath>

namespace velmora::test {

inline constexpr double kEnglishTone = 440;
inline constexpr double kFrenchTone = 660;

// The DVD item of a VIDEO_TS folder or ISO image as the DVD source sheet makes it, with the
// profile; the title's first track of each kind chosen.
inline std::shared_ptr<KWDVDNode> readDisc(const QString &path, const std::shared_ptr<KWProfile> &profile)
{
    const auto source = ZQDVDSourceInfo::sourceInfoWithPath(path);
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!data)
        return nullptr;
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(*data, source);
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    node->setProfile(profile);
    return node;
}

// Trims a title to its first `seconds` and chooses its audio track.
inline void trimTitle(KWDVDTitle &title, int seconds, int audioIndex)
{
    const auto setting = title.setting();
    setting->setTrimEnable(true);
    setting->setTrimStartPercent(0);
    setting->setTrimEndPercent(float(seconds) / float(title.length()));
    setting->setAudioIndex(audioIndex);
}

// One pass through the encoder core as the conversion manager runs it; the result of
// Encoder_Start.
inline intptr_t runEncoderCore(const KWArgument &argument)
{
    Encoder_Init(nullptr, nullptr);
    Encoder_Config(0);
    const intptr_t result = Encoder_Start(argument.argc, const_cast<char **>(argument.argv), argument.duration);
    Encoder_Release();
    return result;
}

} // namespace velmora::test
