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
