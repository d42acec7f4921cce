#include "model/KWMediaNodePredicates.h"

#include "model/KWFileNode.h"

namespace {

// The item when it is exactly a file item (not a file group or another subclass).
const KWFileNode *exactFileNode(const ZQBasicMediaNode *item)
{
    return item && item->nodeKind() == ZQNodeKind::File ? static_cast<const KWFileNode *>(item) : nullptr;
}

// The item when it is a file item of any class.
const KWFileNode *anyFileNode(const ZQBasicMediaNode *item)
{
    return ZQNodeAs<KWFileNode>(item);
}

bool formatIs(const KWFileNode *file, const char *format)
{
    return file && file->fileFormat().toUpper() == QLatin1String(format);
}

template <typename Field>
bool hasVideoTrack(const KWFileNode *file, Field field, const char *value, bool upper)
{
    if (!file)
        return false;
    for (const auto &track : file->videoTracks()) {
        if (!track)
            continue;
        const QString text = ((*track).*field)();
        if ((upper ? text.toUpper() : text.toLower()) == QLatin1String(value))
            return true;
    }
    return false;
}

} // namespace

bool KWIsTransportStreamNode(const ZQBasicMediaNode *item)
{
    const KWFileNode *file = exactFileNode(item);
    return formatIs(file, "BDAV") || formatIs(file, "MPEG-TS");
}

bool KWIsMatroskaNode(const ZQBasicMediaNode *item)
{
    return formatIs(exactFileNode(item), "MATROSKA");
}

bool KWIsWebMNode(const ZQBasicMediaNode *item)
{
    return formatIs(exactFileNode(item), "WEBM");
}

bool KWIsProgramStreamNode(const ZQBasicMediaNode *item)
{
    return formatIs(exactFileNode(item), "MPEG-PS");
}

bool KWIsRealMediaNode(const ZQBasicMediaNode *item)
{
    return formatIs(exactFileNode(item), "REALMEDIA");
}

bool KWUsesStreamIDMapping(const ZQBasicMediaNode *item)
{
    return !KWIsMatroskaNode(item) && !KWIsWebMNode(item) && !KWIsProgramStreamNode(item);
}

bool KWIsAVINode(const ZQBasicMediaNode *item)
{
    return formatIs(anyFileNode(item), "AVI");
}

bool KWHasProtectedVideoTrack(const ZQBasicMediaNode *item)
{
    return hasVideoTrack(anyFileNode(item), &KWTVideo::codecCC, "drmi", false);
}

bool KWHasNoProtectedVideoTrack(const ZQBasicMediaNode *item)
{
    return !KWHasProtectedVideoTrack(item);
}

bool KWHas2vuyVideoTrack(const ZQBasicMediaNode *item)
{
    return hasVideoTrack(exactFileNode(item), &KWTVideo::codec, "2vuy", false);
}

bool KWHasIcodVideoTrack(const ZQBasicMediaNode *item)
{
    return hasVideoTrack(anyFileNode(item), &KWTVideo::codecCC, "icod", false);
}

bool KWHasG2M4VideoTrack(const ZQBasicMediaNode *item)
{
    return hasVideoTrack(exactFileNode(item), &KWTVideo::codec, "G2M4", true);
}
