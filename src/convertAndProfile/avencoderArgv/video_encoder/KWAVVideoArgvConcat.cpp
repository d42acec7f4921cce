#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWConcatList.h"
#include "model/KWFileGroupNode.h"
#include "model/KWGraphicsNode.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cmath>
#include <memory>

namespace {

constexpr char kBuilder[] = "Video_Concat_With_AVEncoder";
// The longest extension a part's link keeps; the concat demuxer reads each part by its content,
// the extension only helps it guess.
constexpr int kMaxLinkExtensionLength = 8;

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};

// The part's extension when it is plain (lower-case letters and digits), else none.
QString linkExtension(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty() || extension.size() > kMaxLinkExtensionLength)
        return QString();
    for (const QChar c : extension) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return QString();
    }
    return QLatin1Char('.') + extension;
}

// A symbolic link of our own name in the folder that points at the part; null on failure. The
// name is reserved as an exclusive empty file first, then replaced by the link: the folder is
// private (0700), so nobody else can take the name in between.
QString linkToPart(const QString &part, const QString &folder)
{
    const QString link = KWTemporaryFolder::createTemporaryFile(kKWConcatPartPrefix, linkExtension(part), folder);
    if (link.isNull())
        return QString();
    if (!QFile::remove(link) || !QFile::link(part, link)) {
        QFile::remove(link);
        return QString();
    }
    return link;
}

bool hasLineBreak(const QString &path)
{
    return path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'));
}

// The list line of one part, or null (logged) when the part cannot be listed.
QString partLine(const KWFileNode &part, const QString &folder)
{
    const QString converted = part.outputName();
    if (converted.isEmpty() || QDir::isRelativePath(converted)) {
        KWVideoConverterLogFailure("%s: the part %@ has no converted file to join", kBuilder, part.path());
        return QString();
    }
    if (hasLineBreak(converted)) {
        KWVideoConverterLogFailure("%s: the converted part %@ has a line break in its path; it cannot be listed",
                                   kBuilder, converted);
        return QString();
    }
    const QString link = linkToPart(converted, folder);
    if (link.isNull()) {
        KWVideoConverterLogFailure("%s: cannot link the converted part %@ into the temporary folder", kBuilder,
                                   converted);
        return QString();
    }
    // A part of a merge lasts its picture's whole frames; the join places the next part there.
    const double seconds = KWAVVideoArgvMergePartSeconds(converted);
    return seconds > 0 ? KWConcatListLine(link) + KWFormat("duration %.6f\n", seconds) : KWConcatListLine(link);
}

} // namespace

KWArgument *Video_Concat_With_AVEncoder(ZQBasicMediaNode *node, int /*titleIndex*/, KWConvertOptions options)
{
    return KWConcatArgument(node, options, KWConcatJoin{});
}

KWArgument *KWConcatArgument(ZQBasicMediaNode *node, const KWConvertOptions &options, const KWConcatJoin &join)
{
    if (!node || node->nodeKind() != ZQNodeKind::FileGroup) {
        KWVideoConverterLogFailure("%s: the item is not a file group", kBuilder);
        return nullptr;
    }
    auto *group = static_cast<KWFileGroupNode *>(node);
    const std::shared_ptr<KWProfile> profile = group->profile();
    if (!profile) {
        KWVideoConverterLogFailure("%s: the file group has no profile", kBuilder);
        return nullptr;
    }

    const QString folder = KWAVVideoArgvTemporaryFolder();
    QString list;
    QString partRate;   // the rate the first part was written at
    int duration = 0;
    for (const std::shared_ptr<ZQBasicMediaNode> &child : group->children()) {
        // A slideshow member takes part through the movie item its rendering made.
        const KWFileNode *part = ZQNodeAs<KWFileNode>(child.get());
        if (const KWGraphicsNode *slideshow = ZQNodeAs<KWGraphicsNode>(child.get())) {
            part = slideshow->fileNode().get();
            if (!part) {
                KWLog("%s: a slideshow member has no movie item; it is left out", kBuilder);
                continue;
            }
        }
        if (!part) {
            KWVideoConverterLogFailure("%s: a member of the file group is not a file item", kBuilder);
            return nullptr;
        }
        const std::shared_ptr<KWTVideo> track = part->selectedVideoTrack();
        if (!track)
            continue;
        const QString line = partLine(*part, folder);
        if (line.isNull())
            return nullptr;
        if (partRate.isNull())
            partRate = KWAVVideoArgvMergePartRate(part->outputName());
        // Truncated after each addition, as the progress display of the merge counts it.
        const float sum = float(duration) + track->duration();
        duration = std::isfinite(sum) && sum > 0 ? static_cast<int>(std::trunc(qMin(sum, 1e9f))) : 0;
        list += line;
    }

    const QString listFile = KWTemporaryFolder::createTemporaryFile(kKWConcatListPrefix, QString(), folder);
    QSaveFile file(listFile);
    const QByteArray bytes = list.toUtf8();
    if (listFile.isNull() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        KWVideoConverterLogFailure("can not write concat file list to temp directory!");
        if (!listFile.isNull())
            QFile::remove(listFile);
        return nullptr;
    }

    std::unique_ptr<KWArgument, ArgumentDeleter> argument(KWArgumentCreate());
    if (!argument) {
        KWVideoConverterLogFailure("%s: no memory for the argument record", kBuilder);
        return nullptr;
    }
    KWArgument *record = argument.get();
    for (const char *word : {"encoder", "-d", "-y", "-f", "concat", "-i"})
        KWArgumentAppend(record, word);
    KWArgumentAppendText(record, listFile);
    const QString codec = join.audioEncoder ? QString::fromLatin1(join.audioEncoder)
                          : profile->audioCodec()  ? profile->audioCodec()->currentValue()
                                                   : QString();
    const QString quality = profile->audioQuality() ? profile->audioQuality()->currentValue() : QString();
    const bool copyAudio = codec.isEmpty() || KWIsKeepOrigin(codec) || quality.isEmpty() || KWIsKeepOrigin(quality);
    if (join.videoEncoder) {
        // The parts' lossless picture is encoded once, on the parts' own grid.
        join.videoEncoder(record, *profile);
        if (!partRate.isEmpty()) {
            KWArgumentAppend(record, "-r");
            KWArgumentAppendText(record, partRate);
        }
    }
    if (copyAudio) {
        KWArgumentAppend(record, join.videoEncoder ? "-c:a" : "-c");
        KWArgumentAppend(record, "copy");
    } else {
        if (!join.videoEncoder) {
            KWArgumentAppend(record, "-c:v");
            KWArgumentAppend(record, "copy");
        }
        KWArgumentAppend(record, "-c:a");
        KWArgumentAppendText(record, codec);
        KWArgumentAppend(record, "-b:a");
        KWArgumentAppendText(record, quality + QLatin1Char('k'));
    }
    const std::shared_ptr<KWNodeInfo> info = group->nodeInfo();
    const QString output =
        GenOutputPath(KWArgvOutputDirectory(options), info ? info->outputName() : QString(), profile->fileNameSuffix());
    if (output.isNull()) {
        KWVideoConverterLogFailure("%s: no output path can be made for the file group", kBuilder);
        QFile::remove(listFile);
        return nullptr;
    }
    // AVI counts its picture in frames of one length. A copied stream would get a frame of half
    // the parts' (the parts' time base allows it), with every second index entry empty and the
    // header stating twice the rate; the join states the parts' own. AVI's sound has no time
    // stamps (it plays from the file's start), so the audio encoder's priming, which starts
    // before 0, moves nothing: shifting every stream by it would start the picture with an empty
    // index entry.
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (!partRate.isEmpty() && suffix == QLatin1String("avi")) {
        for (const char *word : {"-avoid_negative_ts", "disabled", "-r"})
            KWArgumentAppend(record, word);
        KWArgumentAppendText(record, partRate);
    }
    // SWF states one frame rate in its header too; a copied stream would state its time base
    // (1/61440 from the parts), which the muxer refuses.
    if (!partRate.isEmpty() && suffix == QLatin1String("swf")) {
        KWArgumentAppend(record, "-r");
        KWArgumentAppendText(record, partRate);
    }
    KWArgvAppendTags(record, group->nodeInfo().get());
    if (join.container) {
        KWArgumentAppend(record, "-f");
        KWArgumentAppend(record, join.container);
    }
    KWArgumentAppendText(record, output);
    record->duration = duration;
    KWArgument *finished = KWArgumentFinish(argument.release(), kBuilder);
    if (finished)
        group->setOutputName(output);
    return finished;
}
