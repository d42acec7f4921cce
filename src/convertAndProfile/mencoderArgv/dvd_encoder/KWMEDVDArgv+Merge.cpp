#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+Merge.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRoad.h"
#include "model/KWDVDGroupTitle.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

using Block = std::function<void(KWArgument *, const KWProfile &)>;

void appendAll(KWArgument *argument, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        KWArgumentAppend(argument, text);
}

KWArgument *mergeTitles(const char *builder, ZQBasicMediaNode *item, const KWConvertOptions &options, const Block &block)
{
    if (!KWDVDIsMergedTitles(item)) {
        KWLog("%s: the item is not merged DVD titles; no command line", builder);
        return nullptr;
    }
    auto *group = static_cast<KWDVDGroupTitle *>(item);
    const std::shared_ptr<KWProfile> profile = group->profile();
    const KWDVDTitleList titles = group->titles();
    if (!profile || titles.isEmpty()) {
        KWLog("%s: the merged titles have no profile or no title; no command line", builder);
        return nullptr;
    }
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        if (!title || title->outputName().isEmpty()) {
            KWLog("%s: a title to merge was not converted; no command line", builder);
            return nullptr;
        }
    }
    const QString folder = QString::fromUtf8(options.outputDir, qsizetype(strnlen(options.outputDir, MaxCharLength)));
    const std::shared_ptr<KWNodeInfo> info = group->nodeInfo();
    const QString path = GenDVDOutputPath(folder, info ? info->outputName() : QString(), QString(),
                                          profile->fileNameSuffix());
    group->setOutputName(path);

    KWArgument *argument = KWArgumentCreate();
    if (!argument)
        return nullptr;
    KWArgumentAppend(argument, "encoder");
    for (const std::shared_ptr<KWDVDTitle> &title : titles)
        KWArgumentAppendText(argument, title->outputName());
    block(argument, *profile);
    KWArgumentAppend(argument, "-o");
    KWArgumentAppendText(argument, path);
    appendAll(argument, {"-cache", "8192"});
    argument->duration = 0;
    return KWArgumentFinish(argument, builder);
}

Block fixedBlock(std::initializer_list<const char *> texts)
{
    const std::vector<const char *> words(texts);
    return [words](KWArgument *argument, const KWProfile &) {
        for (const char *text : words)
            KWArgumentAppend(argument, text);
    };
}

// The H.264 join into the lavf format given ("format=ipod", "format=mpegts").
Block h264Block(const char *format)
{
    return [format](KWArgument *argument, const KWProfile &profile) {
        appendAll(argument, {"-of", "lavf", "-lavfopts", format});
        const QString aspect = KWDVDSettingText(profile.videoAspect());
        if (!KWIsKeepOrigin(aspect)) {
            KWArgumentAppend(argument, "-aspect");
            KWArgumentAppendText(argument, KWAspectRatioText(aspect, QStringLiteral(":")));
        }
        appendAll(argument, {"-oac", "faac", "-faacopts"});
        KWArgumentAppendText(argument,
                             QStringLiteral("br=%1:mpeg=4:object=2:raw").arg(KWDVDSettingText(profile.audioQuality())));
        appendAll(argument, {"-ovc", "copy"});
    };
}

// The MPEG-4 join into the lavf format given.
Block mpeg4Block(const char *format)
{
    return fixedBlock({"-of", "lavf", "-lavfopts", format, "-oac", "lavc", "-ovc", "copy", "-lavcopts",
                       "aglobal=1:acodec=libfaac"});
}

} // namespace

KWArgument *Merge_DVDTitle_To_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Merge_DVDTitle_To_H264_Default_With_MEncoder", item, options, h264Block("format=ipod"));
}

KWArgument *Merge_DVDTitle_To_AVC_Default_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Merge_DVDTitle_To_AVC_Default_With_MEncoder", item, options, h264Block("format=ipod"));
}

KWArgument *Merge_DVDTitle_To_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Merge_DVDTitle_To_MPEG4_Default_With_MEncoder", item, options, mpeg4Block("format=ipod"));
}

KWArgument *Merge_DVDTitle_To_TS_H264_Default_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Merge_DVDTitle_To_TS_H264_Default_With_MEncoder", item, options, h264Block("format=mpegts"));
}

KWArgument *Merge_DVDTitle_To_TS_MPEG4_Default_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Merge_DVDTitle_To_TS_MPEG4_Default_With_MEncoder", item, options, mpeg4Block("format=mpegts"));
}

KWArgument *Group_DVDTitle_To_FLV_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Group_DVDTitle_To_FLV_With_MEncoder", item, options,
                       fixedBlock({"-of", "lavf", "-lavfopts", "format=flv", "-oac", "copy", "-ovc", "copy"}));
}

KWArgument *Group_DVDTitle_To_WMV_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Group_DVDTitle_To_WMV_With_MEncoder", item, options,
                       fixedBlock({"-of", "lavf", "-lavfopts", "format=asf", "-oac", "copy", "-ovc", "copy"}));
}

KWArgument *Group_DVDTitle_To_AVI_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Group_DVDTitle_To_AVI_With_MEncoder", item, options,
                       fixedBlock({"-of", "avi", "-oac", "copy", "-ovc", "copy"}));
}

KWArgument *Group_DVDTitle_To_MPEG2_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Group_DVDTitle_To_MPEG2_With_MEncoder", item, options,
                       fixedBlock({"-of", "mpeg", "-oac", "copy", "-ovc", "copy"}));
}

KWArgument *Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    return mergeTitles("Group_DVDTitle_To_MainBackupMPEG2_With_MEncoder", item, options,
                       fixedBlock({"-of", "mpeg", "-oac", "copy", "-ovc", "copy"}));
}
