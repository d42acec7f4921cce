// The length check of a finished pass: an engine that reaches the end of a source that ends early
// (a cut file whose index says it is longer) exits cleanly with a short output. The output's
// duration, read in-process, is compared with the length the builder expected.

#include "convertAndProfile/KWVideoConvertManager.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// An output fails only when it is short by more than both of these: a few frames dropped at the
// end (mencoder's A-V sync drops up to 0.3 s) or rounding to whole seconds never fail it.
constexpr double kShortFractionLimit = 0.05;
constexpr double kShortSecondsLimit = 1.0;

// The file the pass wrote, as its builder stored it on the item; null when the item keeps none.
QString outputOf(ZQBasicMediaNode *item, int titleIndex)
{
    if (auto *merged = ZQNodeAs<KWDVDGroupTitle>(item))
        return merged->outputName();
    if (auto *dvd = ZQNodeAs<KWDVDNode>(item)) {
        const std::shared_ptr<KWDVDTitle> title = dvd->titleAtIndex(titleIndex);
        return title ? title->outputName() : QString();
    }
    if (auto *file = ZQNodeAs<KWFileNode>(item))
        return file->outputName();
    return QString();
}

// The length an output without a picture can have: the chosen audio track's part of the range
// the builder expected (a sound track may end before the picture does).
double audioOnlyExpectation(ZQBasicMediaNode *item, double expected)
{
    auto *file = ZQNodeAs<KWFileNode>(item);
    if (!file || file->nodeKind() != ZQNodeKind::File)
        return expected;
    const std::shared_ptr<KWTAudio> audio = file->selectedAudioTrack();
    const std::shared_ptr<KWNodeSetting> setting = file->setting();
    if (!audio || !(audio->duration() > 0) || !setting)
        return expected;
    const double audioLength = audio->duration();
    if (!setting->trimEnable())
        return std::min(expected, audioLength);
    const std::shared_ptr<KWTVideo> video = file->selectedVideoTrack();
    const double start = video ? setting->trimStartSeconds(video->duration()) : 0;
    return std::clamp(audioLength - start, 0.0, expected);
}

} // namespace

bool KWVideoConverterOutputIsComplete(ZQBasicMediaNode *item, int titleIndex, int module,
                                      const KWConvertOptions &options, int expectedSeconds)
{
    // A disc image and a raw stream dump are not media files that carry a duration; the first of
    // two passes writes only statistics.
    if (module == kKWEncoderModuleISOBackup || module == kKWEncoderModuleStreamDump)
        return true;
    if (options.twoPass && options.passIndex == 0)
        return true;
    if (!item || expectedSeconds <= 0)
        return true;
    const QString output = outputOf(item, titleIndex);
    if (output.isEmpty() || !QFileInfo(output).isFile())
        return true;

    AVEncoderMediaInfoRecord *info = AVEncoderMediaInfo(output.toUtf8().constData());
    if (!info) {
        KWLog("The length of the output %@ cannot be read; it is not checked", output);
        return true;
    }
    const int64_t microseconds = info->durationMicroseconds;
    const bool audioOnly = info->videoStreamCount == 0 && info->audioStreamCount > 0;
    AVEncoderMediaInfoRelease(info);
    if (microseconds < 0) {
        KWLog("The output %@ states no length; it is not checked", output);
        return true;
    }

    const double actual = static_cast<double>(microseconds) / 1e6;
    const double expected = audioOnly ? audioOnlyExpectation(item, expectedSeconds) : double(expectedSeconds);
    const double missing = expected - actual;
    if (missing > kShortSecondsLimit && missing > expected * kShortFractionLimit) {
        KWLog("The output %@ lasts %.2f s but %.2f s were expected: the source ended early; the item fails "
              "and the output is kept",
              output, actual, expected);
        return false;
    }
    return true;
}
