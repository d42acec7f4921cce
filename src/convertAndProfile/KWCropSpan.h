#pragma once
// One side of a crop in whole pixels, as the builders hand it to the encoders' crop filters.

#include <algorithm>
#include <cmath>

// Where a side of the crop starts and how many pixels it holds.
struct KWCropSpan {
    int start = 0;
    int size = 0;
    friend bool operator==(const KWCropSpan &, const KWCropSpan &) = default;
};

// The side of the crop chosen from start to end (pixel positions on a side of frame pixels,
// fractions of the side multiplied out, so they may carry single-precision noise), rounded
// inwards to multiples of multiple: the start up and the end down, both inside the frame. The
// rounded crop never takes a row or column outside the chosen one, which may be the first row of
// a black bar. Positions within a hundredth of a pixel of a whole number count as that number. A
// side narrower than one multiple keeps one multiple where it lies, moved inside the frame (the
// whole side when the frame is narrower still).
inline KWCropSpan KWInwardCropSpan(double start, double end, int frame, int multiple)
{
    if (frame <= 0)
        return {0, 0};
    const int m = std::max(multiple, 1);
    const auto snapped = [](double value) {
        const double whole = std::round(value);
        return std::abs(value - whole) < 0.01 ? whole : value;
    };
    const double low = std::clamp(std::isfinite(start) ? snapped(start) : 0.0, 0.0, double(frame));
    const double high = std::clamp(std::isfinite(end) ? snapped(end) : double(frame), 0.0, double(frame));
    const int first = int(std::ceil(low / m)) * m;
    const int last = int(std::floor(high / m)) * m;
    if (last - first >= m)
        return {first, last - first};
    // Narrower than one multiple: one multiple at the start's place, inside the frame.
    const int whole = frame - frame % m;
    if (whole < m)
        return {0, frame};
    return {std::min(int(std::floor(low / m)) * m, whole - m), m};
}
