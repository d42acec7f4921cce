/*
 * Copies a stream's values into a new object and writes its size as MiB text, through local
 * buffers that snprintf never writes past.
 */
#include "youtube/KWYoutubeVideoSegment.h"

#include <cstdio>

std::shared_ptr<KWYoutubeVideoSegment> KWYoutubeVideoSegment::copy() const
{
    return std::make_shared<KWYoutubeVideoSegment>(*this);
}

QString KWYoutubeVideoSegment::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%dP %.2fmb", int(m_resolution), m_videoSize / 1048576.0);
    return QString::fromLatin1(text);
}

QString KWYoutubeVideoSegment::megabytesText(double bytes, int decimals, const char *unit)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives "N/A".
    if (!(bytes > 0))
        return QStringLiteral("N/A");
    char text[96];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, bytes / 1048576.0, unit);
    return QString::fromLatin1(text);
}
