#include "model/KWGraphicsAudio.h"

#include "model/KWFileNode.h"
#include "platform/KWMediaInfo.h"

#include <climits>
#include <cmath>

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

} // namespace

int KWGraphicsAudio::audioDurationOfSource(const KWMediaInfoSource &source)
{
    const std::optional<double> ms = KWFloatFromMediaText(source.get(KWMediaInfoSource::General, 0, "Duration"));
    if (!ms)
        return 0;
    const double seconds = std::trunc(*ms / kMillisecondsPerSecond);
    return seconds < double(INT_MAX) ? int(seconds) : INT_MAX;
}

std::shared_ptr<KWGraphicsAudio> KWGraphicsAudio::graphicsAudio(const QString &path)
{
    auto track = std::make_shared<KWGraphicsAudio>();
    track->setAudioPath(path);
    KWMediaInfo info;
    if (info.isValid() && info.open(path) > 0)
        track->setAudioDuration(audioDurationOfSource(info));
    return track;
}
