#include "Utilities/CIImage+BlackRegion.h"

#include <algorithm>

namespace {

constexpr int kSamplePoints = 25;
constexpr double kThreshold = 10.0;
constexpr int kMinimumAgreement = 5;   // more than this many lines must agree

int bytesPerPixel(const QImage &image)
{
    return image.depth() / 8;
}

int brightness(const uchar *pixel, int bytes)
{
    int sum = 0;
    for (int i = 0; i < bytes; ++i)
        sum += pixel[i];
    return sum;
}

// Walks count pixels from the first one on (step +1 or -1 in index), pixelAt(index) giving the
// pixel. Answers the index of the first pixel that exceeds the running mean by more than the
// threshold, or -1.
template <typename PixelAt>
int firstBrightIndex(int first, int count, int step, int bytes, PixelAt pixelAt)
{
    double mean = brightness(pixelAt(first), bytes);
    int n = 1;
    for (int k = 1; k < count; ++k) {
        const int index = first + k * step;
        const int value = brightness(pixelAt(index), bytes);
        if (value > mean + kThreshold)
            return index;
        mean = (mean * n + value) / (n + 1);
        ++n;
    }
    return -1;
}

int agreedPosition(const QList<int> &positions, int noEdge)
{
    const QList<QList<int>> groups = groupSamplePositions(positions);
    const QList<int> *largest = nullptr;
    for (const QList<int> &group : groups) {
        if (!largest || group.size() > largest->size())
            largest = &group;
    }
    if (!largest || largest->size() <= kMinimumAgreement)
        return noEdge;
    return largest->first();
}

} // namespace

QList<QList<int>> groupSamplePositions(const QList<int> &positions)
{
    QList<QList<int>> groups;
    for (int position : positions) {
        if (position < 0)
            continue;
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [position](const QList<int> &g) { return g.first() == position; });
        if (found == groups.end())
            groups.append(QList<int>{position});
        else
            found->append(position);
    }
    return groups;
}

int dividingLengthHorizontal(const QImage &image, bool fromLeft)
{
    const int width = image.width(), height = image.height();
    const int noEdge = fromLeft ? 0 : width;
    const int bytes = bytesPerPixel(image);
    if (bytes < 1 || bytes > 4 || height <= kSamplePoints || width < 2)
        return noEdge;
    QList<int> positions;
    for (int j = 0; j < kSamplePoints; ++j) {
        const uchar *row = image.constScanLine(j * (height / kSamplePoints));
        auto pixelAt = [row, bytes](int x) { return row + size_t(x) * bytes; };
        const int bright = fromLeft ? firstBrightIndex(0, width, 1, bytes, pixelAt)
                                    : firstBrightIndex(width - 1, width, -1, bytes, pixelAt);
        positions.append(bright < 0 ? -1 : (fromLeft ? bright - 1 : bright + 1));
    }
    return agreedPosition(positions, noEdge);
}

int dividingLengthVertical(const QImage &image, bool fromTop)
{
    const int width = image.width(), height = image.height();
    const int noEdge = fromTop ? 0 : height;
    const int bytes = bytesPerPixel(image);
    if (bytes < 1 || bytes > 4 || width <= kSamplePoints || height < 2)
        return noEdge;
    QList<int> positions;
    for (int j = 0; j < kSamplePoints; ++j) {
        const size_t column = size_t(j * (width / kSamplePoints)) * bytes;
        auto pixelAt = [&image, column](int y) { return image.constScanLine(y) + column; };
        const int bright = fromTop ? firstBrightIndex(0, height, 1, bytes, pixelAt)
                                   : firstBrightIndex(height - 1, height, -1, bytes, pixelAt);
        positions.append(bright < 0 ? -1 : (fromTop ? bright - 1 : bright + 1));
    }
    return agreedPosition(positions, noEdge);
}

QRect extentByDividingBlackRegion(const QImage &image)
{
    const int left = dividingLengthHorizontal(image, true);
    const int right = dividingLengthHorizontal(image, false);
    const int top = dividingLengthVertical(image, true);
    const int bottom = dividingLengthVertical(image, false);
    return QRect(left, image.height() - bottom, right - left, bottom - top);
}
