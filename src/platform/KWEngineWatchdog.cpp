/*
 * Turns the stored number of seconds into milliseconds, capped at one day (86,400,000 ms) so the
 * product fits an int.
 */
#include "platform/KWEngineWatchdog.h"

#include "platform/KWUserDefaults.h"

#include <algorithm>

int KWEngineNoProgressMs()
{
    constexpr qint64 kMaxSeconds = 24 * 3600;
    const qint64 seconds = KWUserDefaults::standardUserDefaults().integerForKey(kKWEngineNoProgressSecondsKey);
    return int(1000 * (seconds > 0 ? std::min(seconds, kMaxSeconds) : kKWEngineNoProgressDefaultSeconds));
}
