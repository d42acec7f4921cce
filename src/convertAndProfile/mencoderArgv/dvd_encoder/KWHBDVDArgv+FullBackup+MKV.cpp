#include "convertAndProfile/mencoderArgv/dvd_encoder/KWHBDVDArgv+FullBackup+MKV.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWDVDBackupArgvSupport.h"
#include "model/KWDVDNode.h"
#include "model/ZQDVDSourceInfo.h"

#include <QtCore/QStringList>

namespace {

constexpr char kBuilderName[] = "DVD_To_DVD_MainBackup_MKV";
constexpr const char *kFixedHead[] = {"encoder", "-i"};
constexpr const char *kFixedOptions[] = {"-m", "-f", "mkv", "-e", "ffmpeg4", "-b"};
constexpr const char *kAudioOptions[] = {"-E", "copy:aac", "-t"};
constexpr char kTitleSuffixFormat[] = "_T%1";

// The tracks' index + 1, joined with ",".
template <typename Track>
QString trackNumbers(const QList<std::shared_ptr<Track>> &tracks)
{
    QStringList numbers;
    for (const auto &track : tracks) {
        if (track)
            numbers.append(QString::number(track->index() + 1));
    }
    return numbers.join(QLatin1Char(','));
}

} // namespace

KWArgument *DVD_To_DVD_MainBackup_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    const KWDVDBackupSource source = KWDVDBackupSourceFor(item, titleIndex);
    if (!source.node)
        return nullptr;
    const KWDVDTitle &title = *source.title;
    const std::shared_ptr<KWProfile> profile = source.node->profile();
    const QString bitrate = profile && profile->videoQuality() ? profile->videoQuality()->currentValue() : QString();
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    const bool trimmed = setting && setting->trimEnable() && title.length() > 0;
    const QString number = QString::number(titleIndex + 1);
    const QString output = KWDVDBackupOutputPath(*source.node, options, QString::fromLatin1(kTitleSuffixFormat).arg(number));
    source.title->setOutputName(output);

    KWArgument *argument = KWArgumentCreate();
    if (!argument)
        return nullptr;
    for (const char *text : kFixedHead)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, source.node->sourceInfo()->path());
    for (const char *text : kFixedOptions)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, bitrate.isNull() ? QStringLiteral("") : bitrate);
    for (const char *text : kAudioOptions)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, number);
    if (trimmed) {
        // The backup starts where the trim does (the length follows from the duration).
        KWArgumentAppend(argument, kKWDVDToMKVStartOption);
        KWArgumentAppendFormat(argument, "%u", setting->trimStartSeconds(title.length()));
    }
    if (!title.audioTracks().isEmpty()) {
        KWArgumentAppend(argument, "-a");
        KWArgumentAppendText(argument, trackNumbers(title.audioTracks()));
    }
    if (!title.subtitleTracks().isEmpty()) {
        KWArgumentAppend(argument, "-s");
        KWArgumentAppendText(argument, trackNumbers(title.subtitleTracks()));
    }
    KWArgumentAppend(argument, "-o");
    KWArgumentAppendText(argument, output);
    if (trimmed) {
        // Whole end second less whole start second: both read through the setting's rounding.
        const qint64 start = setting->trimStartSeconds(title.length());
        const qint64 end = setting->trimEndSeconds(title.length());
        argument->duration = static_cast<int>(end - start);
    }
    return KWArgumentFinish(argument, kBuilderName);
}

KWArgument *DVD_Backup_To_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return DVD_To_DVD_MainBackup_MKV(item, titleIndex, options);
}
