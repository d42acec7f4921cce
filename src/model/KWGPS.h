#pragma once
// The position where a photo was taken, from its GPS data: a reference letter and degrees for
// the longitude ('E' or 'W') and the latitude ('N' or 'S').

#include <QtCore/QString>

#include <memory>

struct KWGPSCoordinate {
    char name = 0;        // the reference letter
    float degree = 0.0f;  // degrees, as the photo stores them (never negative)
};

// Degree values are compared on this grid: each is rounded to the nearest step, and two values
// on the same step are equal. (Comparing within a tolerance instead is not transitive: a chain of
// values each closer than the tolerance to the next has unequal ends, and sorting needs a strict
// weak ordering.)
inline constexpr double kKWGPSDegreeStep = 0.0001;

class KWGPS {
public:
    KWGPS() = default;
    // Each reference is the first byte of the text's UTF-8 form (0 for an empty text), each
    // degree the number as a float.
    KWGPS(const QString &longitudeRef, double longitude, const QString &latitudeRef, double latitude);
    static std::shared_ptr<KWGPS> gpsInfoWithlongtitudeDegree1LatitudeDegree2(const QString &longitudeRef,
                                                                             double longitude,
                                                                             const QString &latitudeRef,
                                                                             double latitude);

    // -1, 0 or 1: the longitude letter (as a signed character), the longitude degrees, the
    // latitude letter, the latitude degrees (each rounded to kKWGPSDegreeStep), the first
    // difference deciding. A null other
    // position is smaller than this one.
    int compare(const KWGPS *other) const;

    KWGPSCoordinate longitude() const { return m_longitude; }
    void setLongitude(const KWGPSCoordinate &v) { m_longitude = v; }
    KWGPSCoordinate latitude() const { return m_latitude; }
    void setLatitude(const KWGPSCoordinate &v) { m_latitude = v; }

private:
    KWGPSCoordinate m_longitude;
    KWGPSCoordinate m_latitude;
};
