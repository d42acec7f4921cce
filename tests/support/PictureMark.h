#pragma once
// Which way is up in a picture of the phone-clip fixtures: each carries a red box in the top-left
// corner of its upright picture, a quarter of its width and a sixth of its height, over a grey
// noisy picture (never black, never red). The clips of pixels that are not square carry a red
// disc in the middle instead: its shape tells whether the picture is shown in its shape.

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// The bounding box of the pixels that are not black: a picture letterboxed on black.
inline QRect pictureIn(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int left = rgb.width(), top = rgb.height(), right = -1, bottom = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) > 90) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where an area of a colour lies within a part of the image: the columns and rows that hold at
// least half as many matching pixels as the fullest column and row, as fractions of that part
// (x right, y down). Scattered pixels of the noisy picture that happen to match count for
// nothing. Empty when fewer than 20 pixels match.
template <class Match>
QRectF colouredArea(const QImage &image, const QRect &within, Match matches)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect part = within.intersected(rgb.rect());
    if (part.isEmpty())
        return {};
    std::vector<int> columns(size_t(part.width())), rows(size_t(part.height()));
    int count = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = part.left(); x <= part.right(); ++x) {
            if (matches(line[x])) {
                ++count;
                ++columns[size_t(x - part.left())];
                ++rows[size_t(y - part.top())];
            }
        }
    }
    if (count < 20)
        return {};
    const auto extent = [](const std::vector<int> &counts) {
        const int fullest = *std::max_element(counts.begin(), counts.end());
        int first = -1, last = -1;
        for (int i = 0; i < int(counts.size()); ++i) {
            if (2 * counts[size_t(i)] >= fullest) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return std::pair(first, last + 1);
    };
    const auto [left, right] = extent(columns);
    const auto [top, bottom] = extent(rows);
    const double w = part.width(), h = part.height();
    return QRectF(left / w, top / h, (right - left) / w, (bottom - top) / h);
}

inline bool isMarkRed(QRgb p)
{
    return qRed(p) > 170 && qGreen(p) < 80 && qBlue(p) < 80;
}

// The red mark in a part of the image (the whole image when none is given).
inline QRectF markIn(const QImage &image, const QRect &within = QRect())
{
    return colouredArea(image, within.isNull() ? image.rect() : within, isMarkRed);
}

// The mark of an upright picture: at the top left, a quarter wide and a sixth high.
inline const QRectF kUprightMark(0, 0, 0.25, 1.0 / 6);

// The red mark's width over its height in pixels, within a part of the image (the whole image
// when none is given); 0 without a mark. The clips of pixels that are not square carry a round
// mark in their shown picture: 1 when the picture is shown in its shape, 0.70 for a 16:9 720x576
// frame shown as stored, 1.125 for a 4:3 DV frame, 0.75 for HDV.
inline double markShape(const QImage &image, const QRect &within = QRect())
{
    const QRect part = within.isNull() ? image.rect() : within.intersected(image.rect());
    const QRectF mark = markIn(image, part);
    if (mark.isEmpty())
        return 0;
    return mark.width() * part.width() / (mark.height() * part.height());
}

// Whether two fractional rectangles agree within the tolerance on every edge.
inline bool sameArea(const QRectF &a, const QRectF &b, double tolerance)
{
    return !a.isEmpty() && std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// The two marks of the snapshot fixtures.
enum class PictureMarkKind { UprightBox, RoundDisc };

// Whether the picture (within a part of the image) carries its mark as it is shown: the box at
// the top left a quarter wide and a sixth high, or the disc round within 6 % (the nearest wrong
// shape, DV's 8:9 pixels shown as stored, is 12.5 % off).
inline bool showsMark(const QImage &image, PictureMarkKind kind, const QRect &within = QRect())
{
    if (kind == PictureMarkKind::UprightBox)
        return sameArea(markIn(image, within), kUprightMark, 0.04);
    return std::abs(markShape(image, within) - 1.0) <= 0.06;
}

// "(x, y, w, h)" for failure messages.
inline std::string describeArea(const QRectF &a)
{
    return "(" + std::to_string(a.x()) + ", " + std::to_string(a.y()) + ", " + std::to_string(a.width()) + ", "
        + std::to_string(a.height()) + ")";
}

// The mark's place and shape, for failure messages.
inline std::string describeMark(const QImage &image, const QRect &within = QRect())
{
    return "mark " + describeArea(markIn(image, within)) + ", width over height " + std::to_string(markShape(image, within));
}

} // namespace velmora::test
