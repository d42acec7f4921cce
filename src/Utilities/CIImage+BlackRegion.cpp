#include "Utilities/CIImage+BlackRegion.h"

#include <algorithm>

namespace {

constexpr int kSamplePoints = 25;
constexpr double kThreshold = 10.0;
constexpr int kMinimumAgreement = 5;   // more than this many lines must agree
// A bar is black: its first pixel has no colour channel above this level. A line that starts on a
// brighter pixel starts on the picture and holds no bar.
constexpr int kDarkLevel = 40;
constexpr int kStartsOnPicture = -2;
// A bar is one colour along the edge: the lines' first pixels differ by at most this much (the
// sum of the three colour channels), or the dark strips belong to the picture.
constexpr int kBarUniformity = 30;

// The first pixel's colour sum when it is dark; -1 when it is brighter.
int darkStart(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > kDarkLevel)
        return -1;
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

bool uniformBar(const QList<int> &starts)
{
    if (starts.isEmpty())
        return true;
    const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
    return *high - *low <= kBarUniformity;
}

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

// A line may meet the picture up to this many rows (or columns) before the bar's edge: the
// scaler and the encoder blend the bar's last rows with the picture, by a little more on some
// columns than on others.
constexpr int kEdgeTolerance = 3;

// The position most lines agree on. A line agrees with an edge when it meets the picture there
// or up to kEdgeTolerance outwards of it; of edges with equal support the innermost wins, so
// that no blended bar row stays. A bar runs the whole length of the edge, so more than 5 lines
// that meet the picture further out (or start on it) deny the bar: a picture without bars, such
// as colour bars, keeps its edges.
int agreedPosition(const QList<int> &positions, int noEdge, bool fromStart)
{
    // How far out of the edge a position lies (negative: inside the picture).
    const auto outwards = [fromStart](int position, int edge) { return fromStart ? edge - position : position - edge; };
    int edge = -1;
    qsizetype support = 0;
    for (const QList<int> &group : groupSamplePositions(positions)) {
        const int candidate = group.first();
        const qsizetype agreeing = std::count_if(positions.begin(), positions.end(), [&](int position) {
            const int out = outwards(position, candidate);
            return position >= 0 && out >= 0 && out <= kEdgeTolerance;
        });
        if (agreeing > support || (agreeing == support && edge >= 0 && outwards(edge, candidate) > 0)) {
            edge = candidate;
            support = agreeing;
        }
    }
    if (edge < 0 || support <= kMinimumAgreement)
        return noEdge;
    const auto denies = [&](int position) {
        if (position == kStartsOnPicture)
            return true;
        return position >= 0 && outwards(position, edge) > kEdgeTolerance;
    };
    if (std::count_if(positions.begin(), positions.end(), denies) > kMinimumAgreement)
        return noEdge;
    return edge;
}

// A row next to the bar counts as picture only when it is nearly as bright (above the bar) as the
// row inside it.
constexpr double kPictureShare = 0.75;

// Moves an agreed edge over the rows (or columns) next to it that are still partly bar: a scaled
// or compressed frame blends the bar's last rows with the picture, and a row the scan is unsure
// of is dropped with the bar rather than kept, so the picture loses a row at most where the
// crop would otherwise keep a dark one. meanAt(index) is the mean brightness of the sample
// lines' pixels at that index; inward is +1 from the start, -1 from the end; border is the
// image's outermost index. At most kEdgeTolerance rows are moved over.
template <typename MeanAt>
int settledEdge(int edge, int inward, int border, int count, MeanAt meanAt)
{
    const double bar = meanAt(border);
    for (int k = 0; k < kEdgeTolerance; ++k) {
        const int next = edge + inward;
        const int inside = next + inward;
        if (inside < 0 || inside >= count)
            break;
        const double picture = meanAt(inside) - bar;
        if (picture <= 0 || meanAt(next) - bar >= kPictureShare * picture)
            break;
        edge = next;
    }
    return edge;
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
    QList<int> positions, starts;
    for (int j = 0; j < kSamplePoints; ++j) {
        const int y = j * (height / kSamplePoints);
        const int start = darkStart(image, fromLeft ? 0 : width - 1, y);
        if (start < 0) {
            positions.append(kStartsOnPicture);
            continue;
        }
        starts.append(start);
        const uchar *row = image.constScanLine(y);
        auto pixelAt = [row, bytes](int x) { return row + size_t(x) * bytes; };
        const int bright = fromLeft ? firstBrightIndex(0, width, 1, bytes, pixelAt)
                                    : firstBrightIndex(width - 1, width, -1, bytes, pixelAt);
        positions.append(bright < 0 ? -1 : (fromLeft ? bright - 1 : bright + 1));
    }
    const int edge = uniformBar(starts) ? agreedPosition(positions, noEdge, fromLeft) : noEdge;
    if (edge == noEdge)
        return edge;
    // An edge position is the last dark column from the left, the first dark one from the right.
    auto meanAt = [&image, height, bytes](int x) {
        double sum = 0;
        for (int j = 0; j < kSamplePoints; ++j)
            sum += brightness(image.constScanLine(j * (height / kSamplePoints)) + size_t(x) * bytes, bytes);
        return sum / kSamplePoints;
    };
    return fromLeft ? settledEdge(edge, 1, 0, width, meanAt) : settledEdge(edge, -1, width - 1, width, meanAt);
}

int dividingLengthVertical(const QImage &image, bool fromTop)
{
    const int width = image.width(), height = image.height();
    const int noEdge = fromTop ? 0 : height;
    const int bytes = bytesPerPixel(image);
    if (bytes < 1 || bytes > 4 || width <= kSamplePoints || height < 2)
        return noEdge;
    QList<int> positions, starts;
    for (int j = 0; j < kSamplePoints; ++j) {
        const int x = j * (width / kSamplePoints);
        const int start = darkStart(image, x, fromTop ? 0 : height - 1);
        if (start < 0) {
            positions.append(kStartsOnPicture);
            continue;
        }
        starts.append(start);
        const size_t column = size_t(x) * bytes;
        auto pixelAt = [&image, column](int y) { return image.constScanLine(y) + column; };
        const int bright = fromTop ? firstBrightIndex(0, height, 1, bytes, pixelAt)
                                   : firstBrightIndex(height - 1, height, -1, bytes, pixelAt);
        positions.append(bright < 0 ? -1 : (fromTop ? bright - 1 : bright + 1));
    }
    const int edge = uniformBar(starts) ? agreedPosition(positions, noEdge, fromTop) : noEdge;
    if (edge == noEdge)
        return edge;
    auto meanAt = [&image, width, bytes](int y) {
        const uchar *row = image.constScanLine(y);
        double sum = 0;
        for (int j = 0; j < kSamplePoints; ++j)
            sum += brightness(row + size_t(j * (width / kSamplePoints)) * bytes, bytes);
        return sum / kSamplePoints;
    };
    return fromTop ? settledEdge(edge, 1, 0, height, meanAt) : settledEdge(edge, -1, height - 1, height, meanAt);
}

QRect extentByDividingBlackRegion(const QImage &image)
{
    // L and T are the last dark column and row: the picture starts after them (at 0 when there
    // is no bar). R and B are the first dark ones after the picture.
    const int lastDarkLeft = dividingLengthHorizontal(image, true);
    const int right = dividingLengthHorizontal(image, false);
    const int lastDarkTop = dividingLengthVertical(image, true);
    const int bottom = dividingLengthVertical(image, false);
    const int left = lastDarkLeft > 0 ? lastDarkLeft + 1 : 0;
    const int top = lastDarkTop > 0 ? lastDarkTop + 1 : 0;
    return QRect(left, image.height() - bottom, std::max(right - left, 0), std::max(bottom - top, 0));
}
