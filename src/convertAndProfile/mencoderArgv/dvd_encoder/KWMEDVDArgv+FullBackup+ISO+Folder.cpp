#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FullBackup+ISO+Folder.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWDVDBackupArgvSupport.h"
#include "model/KWDVDNode.h"
#include "model/ZQDVDSourceInfo.h"

namespace {

constexpr char kBuilderName[] = "DVD_To_DVD_MainBackup_ISO";
constexpr char kISOMode[] = "iso";

} // namespace

KWArgument *DVD_To_DVD_MainBackup_ISO(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    const KWDVDBackupSource source = KWDVDBackupSourceFor(item, titleIndex);
    if (!source.node)
        return nullptr;
    const ZQDVDSourceInfo &info = *source.node->sourceInfo();
    const QString input = info.sourceType() == kZQDVDSourceDisc ? info.devicePath() : info.path();
    const QString output = KWDVDBackupOutputPath(*source.node, options, QString());
    if (output.isNull()) {
        KWLog("%s: no output path can be made", kBuilderName);
        return nullptr;
    }
    source.title->setOutputName(output);

    KWArgument *argument = KWArgumentCreate();
    if (!argument)
        return nullptr;
    KWArgumentAppendText(argument, input);
    KWArgumentAppendText(argument, output);
    KWArgumentAppend(argument, kISOMode);
    argument->duration = source.title->length();
    return KWArgumentFinish(argument, kBuilderName);
}

KWArgument *DVD_Backup_To_ISO(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return DVD_To_DVD_MainBackup_ISO(item, titleIndex, options);
}
