// The check of a finished pass: an engine that exits cleanly may still have written too little.
// A source that ends before its index says gives a short output; mencoder at real DVD rates kept
// 0.3 s of a title's sound under its whole picture and printed its normal summary. Each audio and
// video stream of the output, read in-process, is compared with the length the item expects: the
// builder's, else the title's or the trimmed section's, else the sum of a merge's titles; a merge's
// streams against its parts' streams added up; a DVD title's sound against where its track ends
// on the disc.

#include "convertAndProfile/KWVideoConvertManager.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWDVDTitleReader.h"
#include "platform/KWFileMove.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// How far short of its expectation a stream may end. Where the expectation is known to the frame,
// a stream fails when it is short by more than 1 s plus 1 %: the second covers what the engines
// leave off the end of a whole output (mencoder's A-V sync drops up to 0.3 s of a DVD title, an
// AAC or AC-3 track ends on its last whole frame, a part of a merge may lose a frame at the join),
// the percent covers the rounding of a long title to whole frames and packets. Measured: the IFO's
// playing time of the generated titles is their length to the frame (12.00 s, 10.00 s and 300
// frames at 29.97 = 10.01 s); a trimmed section is cut at whole seconds given to the engine
// ("-ss"/"-t", "-ss"/"-endpos"); a merge's parts are read back after their own passes (three
// parts of 4, 3 and 3 s joined into 252 frames at 25 fps and 10.08 s of sound in MP4, 248 frames
// and 10.13 s in Matroska); where a title's track ends is read from its last packet (5.98 s for a
// 6 s AC-3 192k track, 5.82 s at 64k).
constexpr double kShortSecondsLimit = 1.0;
constexpr double kKnownShortFraction = 0.01;
// A DVD title's picture may be short of the title's frames by 2 % and one frame (a section cut at
// a whole second, a last frame left off): whole titles through every DVD road kept 297 of 300
// frames and more.
constexpr double kPictureShortFraction = 0.02;
constexpr double kPictureShortSeconds = 0.05;
// A whole file item is expected to last what its source states, which is the figure its container
// or writer declared, not a count of what the file holds: an AVI written to a pipe has no length
// in its header (ffprobe guesses 11654 s from the bit rate for a 30 s clip, MediaInfo gives
// none). There a stream fails only when it is short by more than 1 s and more than 5 %.
constexpr double kEstimateShortFraction = 0.05;
// The mark in the name of an output set aside as incomplete: "Movie_T1.incomplete.avi".
constexpr char kIncompleteMark[] = "incomplete";

// An output being written under its incomplete name: the item (and title position) its builder
// stored the output's own name on, that name, and the file the engine writes.
struct WrittenOutput {
    ZQBasicMediaNode *item = nullptr;
    int titleIndex = 0;
    QString output;
    QString written;
};

// The outputs whose passes ended well but that have not been given their own names yet. Used
// by the converting thread; guarded for the readers beside it.
std::mutex g_writtenMutex;
QList<WrittenOutput> g_written;

// The output's own name as its builder stored it on the item; null when the item keeps none.
QString namedOutputOf(ZQBasicMediaNode *item, int titleIndex)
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

void setNamedOutput(ZQBasicMediaNode *item, int titleIndex, const QString &path)
{
    if (auto *merged = ZQNodeAs<KWDVDGroupTitle>(item)) {
        merged->setOutputName(path);
    } else if (auto *dvd = ZQNodeAs<KWDVDNode>(item)) {
        if (const std::shared_ptr<KWDVDTitle> title = dvd->titleAtIndex(titleIndex))
            title->setOutputName(path);
    } else if (auto *file = ZQNodeAs<KWFileNode>(item)) {
        file->setOutputName(path);
    }
}

// The file the pass wrote: the output's incomplete name while it is written, else its own name.
QString outputOf(ZQBasicMediaNode *item, int titleIndex)
{
    return KWVideoConverterWrittenFile(namedOutputOf(item, titleIndex));
}

// Forgets the output's incomplete name; the name, or null when it had none.
QString takeWrittenFile(const QString &output)
{
    std::lock_guard lock(g_writtenMutex);
    for (qsizetype i = 0; i < g_written.size(); ++i) {
        if (g_written.at(i).output == output)
            return g_written.takeAt(i).written;
    }
    return QString();
}

bool pathIsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The name a whole output takes when its own was taken while it was written: the next number of
// the unique-name rule ("Movie (1).mp4" goes on as "Movie (2).mp4").
QString nextFreeName(const QString &output)
{
    const QFileInfo info(output);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    int counter = 1;
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\(([0-9]{1,6})\\)$"));
    if (const QRegularExpressionMatch match = numbered.match(base); match.hasMatch()) {
        base = match.captured(1);
        counter = match.captured(2).toInt() + 1;
    }
    return KWUniquePath(info.path(), base + extension, counter);
}

// The first second of a DVD title's pass: its trimmed section's start as the builders write it.
double titleStartSeconds(const KWDVDTitle &title)
{
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    return setting && setting->trimEnable() && title.length() > 0 ? setting->trimStartSeconds(title.length()) : 0;
}

// The seconds a DVD title's pass converts: its trimmed section, else the whole title to the frame.
double titleSeconds(const KWDVDTitle &title)
{
    const int length = title.length();
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    if (length <= 0)
        return 0;
    if (!setting || !setting->trimEnable())
        return length + (title.fps() > 0 && title.frames() > 0 ? double(title.frames()) / title.fps() : 0.0);
    return std::max(0.0, double(setting->trimEndSeconds(length)) - titleStartSeconds(title));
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

// The files a merge joined, in order: the outputs of its parts' passes, which stay in the run's
// folder until the merge has ended. Empty for an item that is no merge.
QStringList partFilesOf(ZQBasicMediaNode *item)
{
    QStringList parts;
    if (auto *merged = ZQNodeAs<KWDVDGroupTitle>(item)) {
        for (const std::shared_ptr<KWDVDTitle> &title : merged->titles())
            parts.append(title ? title->outputName() : QString());
    } else if (auto *group = ZQNodeAs<KWFileGroupNode>(item)) {
        for (const std::shared_ptr<ZQBasicMediaNode> &child : group->children()) {
            const KWFileNode *part = ZQNodeAs<KWFileNode>(child.get());
            if (const KWGraphicsNode *slideshow = ZQNodeAs<KWGraphicsNode>(child.get()))
                part = slideshow->fileNode().get();
            // The join leaves out a member without picture, as the concatenation's list does.
            if (part && !part->selectedVideoTrack())
                continue;
            parts.append(part ? part->outputName() : QString());
        }
    }
    return parts;
}

// What a merge's stream should last: the same stream of each part added up, each part read back
// as its own pass left it. 0 when a part cannot be read or lacks the stream.
double mergedStreamSeconds(const QStringList &parts, const KWOutputStream &merged)
{
    double sum = 0;
    for (const QString &part : parts) {
        const std::optional<QList<KWOutputStream>> streams =
            part.isEmpty() ? std::nullopt : KWReadOutputStreams(part);
        if (!streams)
            return 0;
        const auto same = std::find_if(streams->begin(), streams->end(), [&](const KWOutputStream &stream) {
            return stream.isAudio == merged.isAudio && stream.index == merged.index;
        });
        if (same == streams->end())
            return 0;
        sum += same->seconds;
    }
    return sum;
}

// The seconds of sound a DVD title's chosen track holds in the pass's range (from the section's
// start, at most `expected`): where the track ends in the title's VOBs. -1 when the disc cannot
// tell (no such track, a disc that cannot be read).
double titleSoundSeconds(KWDVDNode &dvd, int titleIndex, double expected)
{
    const std::shared_ptr<KWDVDTitle> title = dvd.titleAtIndex(titleIndex);
    const std::shared_ptr<KWDVDTAudio> track = title ? title->selectedAudioTrack() : nullptr;
    const std::shared_ptr<ZQDVDSourceInfo> source = dvd.sourceInfo();
    if (!track || !source)
        return -1;
    // The players' numbers (AC-3 128 + n, DTS 136 + n, LPCM 160 + n, MPEG audio n) are the program
    // stream's sub-stream ids, MPEG audio aside.
    const int id = track->audioID();
    const int streamId = id >= kKWDVDAC3StreamIdBase ? id : kKWDVDMPEGAudioStreamIdBase + id;
    const QString disc = source->sourceType() == kZQDVDSourceDisc ? source->devicePath() : source->path();
    const std::unique_ptr<KWDVDTitleReader> reader = KWDVDTitleReader::open(disc);
    const std::optional<KWDVDTitleLayout> layout = reader ? reader->titleLayout(titleIndex + 1) : std::nullopt;
    const std::optional<double> end = layout ? reader->soundEndSeconds(*layout, streamId) : std::nullopt;
    if (!end)
        return -1;
    return std::clamp(*end - titleStartSeconds(*title), 0.0, expected);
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

// Whether the item's expectation is the source's stated length rather than a length known to the
// frame: a whole (untrimmed) file item or slideshow movie.
bool expectsStatedLength(ZQBasicMediaNode *item)
{
    const auto *file = ZQNodeAs<KWFileNode>(item);
    if (!file || file->nodeKind() == ZQNodeKind::FileGroup)
        return false;
    const std::shared_ptr<KWNodeSetting> setting = file->setting();
    return !setting || !setting->trimEnable();
}

bool isShort(double missing, double wanted, bool estimate)
{
    if (estimate)
        return missing > kShortSecondsLimit && missing > wanted * kEstimateShortFraction;
    return missing > kShortSecondsLimit + wanted * kKnownShortFraction;
}

// Whether two lengths known to the frame differ by more than the engines' leeway (1 s plus 1 % of
// the longer): a merged stream against its parts added up, a merge's picture against its sound.
bool differ(double seconds, double other)
{
    return std::abs(seconds - other) > kShortSecondsLimit + std::max(seconds, other) * kKnownShortFraction;
}

} // namespace

double KWVideoConverterTitleSeconds(const KWDVDTitle &title)
{
    return titleSeconds(title);
}

QString KWVideoConverterOutputOf(ZQBasicMediaNode *item, int titleIndex)
{
    return item ? outputOf(item, titleIndex) : QString();
}

QString KWVideoConverterIncompleteName(const QString &output)
{
    if (output.isEmpty())
        return QString();
    const QFileInfo info(output);
    const QString suffix = info.suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString mark = QLatin1Char('.') + QLatin1String(kIncompleteMark);
    // The mark makes the name 11 bytes longer than the output's, which may already be near the
    // file system's limit (255 bytes on the common ones; a Cyrillic name of 123 letters with its
    // extension takes 250): there the base gives up its end, cut at a character. Two outputs whose
    // names only differ past the cut get one cut base; the number that follows keeps their files
    // apart, as it does for a file left from an earlier run.
    const qsizetype limit = KWFileNameByteLimit(info.path());
    for (int number = 0; number < 1000; ++number) {
        const QString candidate = info.dir().filePath(KWFittedFileName(
            info.completeBaseName(), (number == 0 ? mark : mark + QStringLiteral(" (%1)").arg(number)) + extension,
            limit));
        if (!pathIsTaken(candidate))
            return candidate;
    }
    return QString();
}

void KWVideoConverterBeginWrittenOutput(ZQBasicMediaNode *item, int titleIndex, const QString &output,
                                        const QString &written)
{
    if (!item || output.isEmpty() || written.isEmpty())
        return;
    takeWrittenFile(output);
    std::lock_guard lock(g_writtenMutex);
    g_written.append(WrittenOutput{item, titleIndex, output, written});
}

QString KWVideoConverterWrittenFile(const QString &output)
{
    std::lock_guard lock(g_writtenMutex);
    for (const WrittenOutput &entry : std::as_const(g_written)) {
        if (entry.output == output)
            return entry.written;
    }
    return output;
}

void KWVideoConverterFinishWrittenOutputs()
{
    QList<WrittenOutput> outputs;
    {
        std::lock_guard lock(g_writtenMutex);
        outputs = std::exchange(g_written, {});
    }
    for (const WrittenOutput &entry : std::as_const(outputs)) {
        if (!QFileInfo(entry.written).isFile()) {
            KWLog("The output %@ was not written as %@; it has no file", entry.output, entry.written);
            continue;
        }
        // Never over a file that took the name meanwhile (another program's, the user's).
        QString target = entry.output;
        while (!KWMoveFileNoReplace(entry.written, target)) {
            if (!pathIsTaken(target) || !QFileInfo(entry.written).isFile()) {
                KWLog("The whole output %@ cannot be given its name %@; it stays under its incomplete name",
                      entry.written, target);
                target.clear();
                break;
            }
            target = nextFreeName(target);
        }
        if (target.isEmpty())
            continue;
        if (target != entry.output) {
            KWLog("The name %@ was taken while the output was written; the output is named %@", entry.output, target);
            setNamedOutput(entry.item, entry.titleIndex, target);
        }
    }
}

void KWVideoConverterForgetWrittenOutputs()
{
    std::lock_guard lock(g_writtenMutex);
    g_written.clear();
}

QString KWVideoConverterSetAsideIncompleteOutput(ZQBasicMediaNode *item, int titleIndex)
{
    const QString named = item ? namedOutputOf(item, titleIndex) : QString();
    // An output written under its incomplete name already has the name it is kept under.
    const QString written = named.isEmpty() ? QString() : takeWrittenFile(named);
    const QString output = written.isNull() ? named : written;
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
    if (!written.isNull()) {
        KWLog("The incomplete output is kept as %@", output);
        return output;
    }
    const QString target = KWVideoConverterIncompleteName(output);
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
    // The file is read where the pass wrote it; the log names the output by its own name.
    const QString output = namedOutputOf(item, titleIndex);
    const QString written = outputOf(item, titleIndex);
    if (written.isEmpty() || !QFileInfo(written).isFile())
        return true;

    const std::optional<QList<KWOutputStream>> streams = KWReadOutputStreams(written);
    if (!streams) {
        KWLog("The streams of the output %@ cannot be read; their lengths are not checked", output);
        return true;
    }
    const QStringList parts = partFilesOf(item);
    const bool estimate = expectsStatedLength(item);
    // The reason is logged and kept for the failure alert.
    const auto fail = [&](const QString &reason) {
        KWVideoConverterLogFailureReason(reason);
        KWVideoConverterSetAsideIncompleteOutput(item, titleIndex);
        return false;
    };
    for (const KWOutputStream &stream : *streams) {
        double wanted = trackExpectation(item, stream.isAudio, expected);
        if (!parts.isEmpty()) {
            if (const double joined = mergedStreamSeconds(parts, stream); joined > 0) {
                wanted = joined;
                // A join that repeats or stretches a part writes more than its parts hold: a
                // picture that stands still or runs slow, sound that no longer meets it.
                if (stream.seconds > joined && differ(stream.seconds, joined)) {
                    return fail(KWFormat("The merged output %@ is wrong: its %s stream %d lasts %.2f s but its parts add "
                                         "up to %.2f s; the item fails",
                                         output, stream.isAudio ? "audio" : "video", stream.index + 1, stream.seconds,
                                         joined));
                }
            }
        }
        // A DVD title's sound may end before its picture; the disc is read only when it does.
        auto *dvd = ZQNodeAs<KWDVDNode>(item);
        if (dvd && stream.isAudio && isShort(wanted - stream.seconds, wanted, estimate)) {
            if (const double held = titleSoundSeconds(*dvd, titleIndex, wanted); held >= 0) {
                KWLog("The title's audio track ends %.2f s into the converted range; its sound is expected to last that long",
                      held);
                wanted = held;
            }
        }
        const double missing = wanted - stream.seconds;
        // A DVD title's picture is held to its frames: an engine that drops pictures to follow its
        // sound ends picture and sound together, a second short (110 of 120 frames) and in step
        // with itself.
        if (dvd && parts.isEmpty() && !stream.isAudio && missing > wanted * kPictureShortFraction + kPictureShortSeconds) {
            return fail(KWFormat("The output %@ is short of pictures: its video stream %d lasts %.2f s but the title's "
                                 "frames last %.2f s; the item fails",
                                 output, stream.index + 1, stream.seconds, wanted));
        }
        if (isShort(missing, wanted, estimate)) {
            return fail(KWFormat("The output %@ is incomplete: its %s stream %d lasts %.2f s but %.2f s were expected; "
                                 "the item fails",
                                 output, stream.isAudio ? "audio" : "video", stream.index + 1, stream.seconds, wanted));
        }
    }
    // Every part of a merge brings sound to the end of its picture: a merged picture and sound of
    // unlike lengths put later parts' sound beside the wrong picture. The sound counts what its
    // packets hold: a join that read a part's sound with another part's layout (half or twice the
    // samples) leaves gaps between its time stamps, which still run to the picture's end.
    if (!parts.isEmpty()) {
        const auto first = [&](bool audio) {
            return std::find_if(streams->begin(), streams->end(),
                                [&](const KWOutputStream &stream) { return stream.isAudio == audio; });
        };
        const auto picture = first(false);
        const auto sound = first(true);
        const double heard = sound == streams->end() ? 0
            : sound->heldSeconds > 0                 ? std::min(sound->seconds, sound->heldSeconds)
                                                     : sound->seconds;
        if (picture != streams->end() && sound != streams->end() && differ(picture->seconds, heard)) {
            return fail(KWFormat("The merged output %@ is wrong: its picture lasts %.2f s and its sound %.2f s; the item "
                                 "fails",
                                 output, picture->seconds, heard));
        }
    }
    return true;
}
