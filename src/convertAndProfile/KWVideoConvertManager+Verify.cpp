// The check of a finished pass: an engine that exits cleanly may still have written too little.
// A source that ends before its index says gives a short output; mencoder at real DVD rates kept
// 0.3 s of a title's sound under its whole picture and printed its normal summary. Each audio and
// video stream of the output, read in-process, is compared with the length the item expects: the
// builder's, else the title's or the trimmed section's, else the sum of a merge's titles.

#include "convertAndProfile/KWVideoConvertManager.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// An output fails only when a stream is short by more than both of these: a few frames dropped at
// the end (mencoder's A-V sync drops up to 0.3 s) or rounding to whole seconds never fail it.
constexpr double kShortFractionLimit = 0.05;
constexpr double kShortSecondsLimit = 1.0;
// The mark in the name of an output set aside as incomplete: "Movie_T1.incomplete.avi".
constexpr char kIncompleteMark[] = "incomplete";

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

// The seconds a DVD title's pass converts: its trimmed section, else the whole title.
double titleSeconds(const KWDVDTitle &title)
{
    const int length = title.length();
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    if (length <= 0)
        return 0;
    if (!setting || !setting->trimEnable())
        return length;
    const double start = setting->trimStartSeconds(length);
    const double end = setting->trimEndSeconds(length);
    return std::max(0.0, end - start);
}

// What the item expects when its builder gave no length (a whole DVD title is read to its end
// and its vector carries none): the title's seconds, or the sum of a merge's titles.
double expectationOf(ZQBasicMediaNode *item, int titleIndex)
{
    if (auto *merged = ZQNodeAs<KWDVDGroupTitle>(item)) {
        double sum = 0;
        for (const std::shared_ptr<KWDVDTitle> &title : merged->titles()) {
            const double seconds = title ? titleSeconds(*title) : 0;
            if (seconds <= 0)
                return 0;   // one title of unknown length: the sum says nothing
            sum += seconds;
        }
        return sum;
    }
    if (auto *dvd = ZQNodeAs<KWDVDNode>(item)) {
        const std::shared_ptr<KWDVDTitle> title = dvd->titleAtIndex(titleIndex);
        return title ? titleSeconds(*title) : 0;
    }
    return 0;
}

// The length a file item's stream can have: the chosen track's part of the range the builder
// expected (a sound track may end before the picture does, and a picture before its sound).
double trackExpectation(ZQBasicMediaNode *item, bool audio, double expected)
{
    auto *file = ZQNodeAs<KWFileNode>(item);
    if (!file || file->nodeKind() != ZQNodeKind::File)
        return expected;
    const std::shared_ptr<KWTAudio> audioTrack = file->selectedAudioTrack();
    const std::shared_ptr<KWTVideo> videoTrack = file->selectedVideoTrack();
    const double trackLength = audio ? (audioTrack ? audioTrack->duration() : 0) : (videoTrack ? videoTrack->duration() : 0);
    const std::shared_ptr<KWNodeSetting> setting = file->setting();
    if (!(trackLength > 0) || !setting)
        return expected;
    if (!setting->trimEnable())
        return std::min(expected, trackLength);
    const double start = videoTrack ? setting->trimStartSeconds(videoTrack->duration()) : 0;
    return std::clamp(trackLength - start, 0.0, expected);
}

} // namespace

QString KWVideoConverterSetAsideIncompleteOutput(ZQBasicMediaNode *item, int titleIndex)
{
    const QString output = item ? outputOf(item, titleIndex) : QString();
    const QFileInfo info(output);
    if (output.isEmpty() || !info.isFile())
        return QString();
    // A part in the run's temporary folder goes with the folder's other remains.
    const QString temporary = QDir::cleanPath(KWVideoConverterTemporaryFolder()) + QLatin1Char('/');
    if (!KWVideoConverterTemporaryFolder().isEmpty() && QDir::cleanPath(output).startsWith(temporary)) {
        QFile::remove(output);
        return QString();
    }
    // An engine that ended before writing anything decodable (an MP4 cut before its index is a
    // few dozen bytes) leaves nothing worth keeping under any name.
    if (!KWOutputHasDecodableFrame(output)) {
        KWLog("The incomplete output %@ holds no decodable frame; it is removed", output);
        if (!QFile::remove(output))
            KWLog("The incomplete output %@ cannot be removed", output);
        return QString();
    }
    const QString suffix = info.suffix();
    const QString base = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(kIncompleteMark));
    QString target;
    for (int number = 0; number < 1000; ++number) {
        const QString candidate = (number == 0 ? base : base + QStringLiteral(" (%1)").arg(number))
                                  + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!QFileInfo::exists(candidate)) {
            target = candidate;
            break;
        }
    }
    if (target.isNull() || !QFile::rename(output, target)) {
        KWLog("The incomplete output %@ cannot be renamed; it is removed", output);
        QFile::remove(output);
        return QString();
    }
    KWLog("The incomplete output is kept as %@", target);
    return target;
}

bool KWVideoConverterOutputIsComplete(ZQBasicMediaNode *item, int titleIndex, int module,
                                      const KWConvertOptions &options, int expectedSeconds)
{
    // A disc image and a raw stream dump are not media files that carry a duration; the first of
    // two passes writes only statistics.
    if (module == kKWEncoderModuleISOBackup || module == kKWEncoderModuleStreamDump)
        return true;
    if (options.twoPass && options.passIndex == 0)
        return true;
    if (!item)
        return true;
    const double expected = expectedSeconds > 0 ? double(expectedSeconds) : expectationOf(item, titleIndex);
    if (expected <= 0)
        return true;
    const QString output = outputOf(item, titleIndex);
    if (output.isEmpty() || !QFileInfo(output).isFile())
        return true;

    const std::optional<QList<KWOutputStream>> streams = KWReadOutputStreams(output);
    if (!streams) {
        KWLog("The streams of the output %@ cannot be read; their lengths are not checked", output);
        return true;
    }
    for (const KWOutputStream &stream : *streams) {
        const double wanted = trackExpectation(item, stream.isAudio, expected);
        const double missing = wanted - stream.seconds;
        if (missing > kShortSecondsLimit && missing > wanted * kShortFractionLimit) {
            KWLog("The output %@ is incomplete: its %s stream %d lasts %.2f s but %.2f s were expected; the item fails",
                  output, stream.isAudio ? "audio" : "video", stream.index + 1, stream.seconds, wanted);
            KWVideoConverterSetAsideIncompleteOutput(item, titleIndex);
            return false;
        }
    }
    return true;
}
