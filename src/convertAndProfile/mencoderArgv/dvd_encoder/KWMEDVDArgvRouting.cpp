#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRouting.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+AVI.h"
#include "model/KWDVDNode.h"

KWArgument *KWDVDArgvMissingItem(const char *function)
{
    KWLog("%s: dvdNode != nil does not hold (no item); no command line", function);
    return nullptr;
}

KWArgument *KWDVDPickAVIBuilder(const char *function, ZQBasicMediaNode *item, int titleIndex,
                                const KWConvertOptions &options)
{
    const auto *node = item && KWDVDNode::isKindOf(item->nodeKind()) ? static_cast<const KWDVDNode *>(item) : nullptr;
    const std::shared_ptr<KWProfile> profile = node ? node->profile() : nullptr;
    const QString codec = profile && profile->videoCodec() ? profile->videoCodec()->currentValue().toUpper() : QString();
    if (codec == QLatin1String("DIVX"))
        return DVD_To_AVI_DIVX_Default_With_MEncoder(item, titleIndex, options);
    if (codec == QLatin1String("XVID"))
        return DVD_To_AVI_XVID_Default_With_MEncoder(item, titleIndex, options);
    KWLog("%s: the video codec \"%@\" is neither DivX nor Xvid; no command line", function, codec);
    return nullptr;
}
