#include "model/KWGPS.h"

#include <algorithm>
#include <cmath>

namespace {

char referenceLetter(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.isEmpty() ? 0 : bytes.at(0);
}

int compareLetters(char a, char b)
{
    const auto sa = static_cast<signed char>(a);
    const auto sb = static_cast<signed char>(b);
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

// The degrees as a whole number of steps; values beyond any degree figure (or not a number)
// are held at the ends so that the order stays total.
long long degreeSteps(float degree)
{
    constexpr double kLimit = 1e15;
    const double steps = std::round(double(degree) / kKWGPSDegreeStep);
    if (std::isnan(steps))
        return 0;
    return static_cast<long long>(std::clamp(steps, -kLimit, kLimit));
}

int compareDegrees(float a, float b)
{
    const long long stepsA = degreeSteps(a);
    const long long stepsB = degreeSteps(b);
    return stepsA < stepsB ? -1 : (stepsA > stepsB ? 1 : 0);
}

} // namespace

KWGPS::KWGPS(const QString &longitudeRef, double longitude, const QString &latitudeRef, double latitude)
    : m_longitude{referenceLetter(longitudeRef), float(longitude)},
      m_latitude{referenceLetter(latitudeRef), float(latitude)}
{
}

std::shared_ptr<KWGPS> KWGPS::gpsInfoWithlongtitudeDegree1LatitudeDegree2(const QString &longitudeRef, double longitude,
                                                                          const QString &latitudeRef, double latitude)
{
    return std::make_shared<KWGPS>(longitudeRef, longitude, latitudeRef, latitude);
}

int KWGPS::compare(const KWGPS *other) const
{
    if (!other)
        return 1;
    if (int r = compareLetters(m_longitude.name, other->m_longitude.name))
        return r;
    if (int r = compareDegrees(m_longitude.degree, other->m_longitude.degree))
        return r;
    if (int r = compareLetters(m_latitude.name, other->m_latitude.name))
        return r;
    return compareDegrees(m_latitude.degree, other->m_latitude.degree);
}
