#include "model/KWTrack.h"

#include "model/KWLanguageHelpers.h"

#include <QtCore/QFileInfo>

#include <cmath>

double KWCommonFrameRate(double rate)
{
    constexpr double kSameRate = 1e-4;   // of the rate; 29.97 and 30 lie 1e-3 apart
    if (!std::isfinite(rate) || !(rate > 0))
        return 0;
    for (const double common : kKWCommonFrameRates) {
        if (std::abs(rate - common) <= common * kSameRate)
            return common;
    }
    return 0;
}

float KWGridFrameRate(float fps, float maximumFps, double baseFps)
{
    if (!std::isfinite(maximumFps) || !(maximumFps > 0))
        return fps;
    // The average may lie a little above the grid's rate where the first and last frames are
    // counted whole, and the largest rate a little below it where it is stated rounded.
    constexpr double kBelowAverage = 0.99;
    constexpr double kBelowLargest = 0.99;   // the largest rate 1 % below a common rate at most
    constexpr double kAboveLargest = 1.07;   // and 7 % above it at most
    const double average = std::isfinite(fps) && fps > 0 ? double(fps) : 0;
    const double largest = maximumFps;
    const double base = KWCommonFrameRate(baseFps);
    if (base > 0 && base >= average * kBelowAverage && base * kBelowLargest <= largest)
        return float(base);
    double nearest = 0;
    for (const double common : kKWCommonFrameRates) {
        const double ratio = largest / common;
        if (ratio < kBelowLargest || ratio > kAboveLargest || common < average * kBelowAverage)
            continue;
        if (nearest == 0 || std::abs(std::log(ratio)) < std::abs(std::log(largest / nearest)))
            nearest = common;
    }
    return nearest > 0 ? float(nearest) : maximumFps;
}

namespace {

// The grid of a rate read from time stamps, which is its own largest and average alike; 0 for none.
double stampGridFrameRate(double stampFps)
{
    return std::isfinite(stampFps) && stampFps > 0 ? double(KWGridFrameRate(float(stampFps), float(stampFps), 0)) : 0;
}

} // namespace

bool KWIsWholeMultipleFrameRate(double rate, double of)
{
    constexpr double kSameRatio = 0.01;
    if (!(of > 0) || !std::isfinite(of) || !std::isfinite(rate))
        return false;
    const double times = std::round(rate / of);
    return times >= 2 && std::abs(rate / of - times) <= times * kSameRatio;
}

float KWStreamFrameRate(double baseFps, double stampFps)
{
    const double stamped = stampGridFrameRate(stampFps);
    const double common = KWCommonFrameRate(baseFps);
    if (common > 0 && !KWIsWholeMultipleFrameRate(common, stamped))
        return float(common);
    if (stamped > 0)
        return float(stamped);
    return std::isfinite(baseFps) && baseFps > 0 ? float(baseFps) : 0;
}

float KWTrackGridFrameRate(float fps, float maximumFps, double baseFps, double stampFps)
{
    const float labelled = KWGridFrameRate(fps, maximumFps, baseFps);
    const double stamped = stampGridFrameRate(stampFps);
    if (stamped > 0 && !KWIsWholeMultipleFrameRate(stamped, labelled))
        return float(stamped);
    return labelled;
}

std::shared_ptr<KWTExtAudio> KWTExtAudio::extAudioTrack(const QString &path)
{
    auto track = std::make_shared<KWTExtAudio>();
    track->setPath(path);
    track->setLanguage(QFileInfo(path).fileName());
    return track;
}

std::shared_ptr<KWTExtSubtitle> KWTExtSubtitle::extSubtitleTrack(const QString &path)
{
    auto track = std::make_shared<KWTExtSubtitle>();
    track->setPath(path);
    return track;
}

void KWTExtSubtitle::resetSubtitleTrackAtt()
{
    m_fontSize = static_cast<unsigned>(extSubtitleDefaultFontSize());
    m_codePage = extSubtitleDefaultCodepage();
}

void KWTExtSubtitle::setPath(const QString &path)
{
    m_path = path;
    const QString charset = KWDetectFileCharset(path);
    m_codePage = charset.isEmpty() ? QStringLiteral("UTF-8") : charset;
}
