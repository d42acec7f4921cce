#pragma once
// Image filters of the photo slideshow on QImage: a filter is a named set of inputs (images,
// numbers, points, rectangles, colours, transforms) with defaults and a render function that
// makes the output image from the current inputs. One name-to-factory table knows every filter
// (the transitions, their custom kernels and the small helpers affine, source-over and crop).
//
// Coordinates are those of the filters' kernels: the origin at the bottom left of an image, y
// upward, in pixels; a destination pixel is evaluated at its centre (column + 0.5, rows from the
// bottom + 0.5). Reading an image between pixel centres interpolates linearly; positions outside
// an image read as transparent black. Images are handled as 32-bit premultiplied ARGB.
//
// Filters are plain objects: a filter is used from one thread at a time; copies are independent.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <cmath>
#include <functional>
#include <memory>

class ZQFilter {
public:
    using Factory = std::function<std::shared_ptr<ZQFilter>()>;

    virtual ~ZQFilter() = default;

    // A new filter of that name with its defaults set; null for a name no filter has.
    static std::shared_ptr<ZQFilter> filterWithName(const QString &name);
    // Every name of the table, sorted.
    static QStringList filterNames();

    QString name() const { return m_name; }
    // The display name ("Push Transform"); the name itself where none is given.
    QString displayName() const { return m_displayName.isEmpty() ? m_name : m_displayName; }
    // The input keys in declaration order.
    QStringList inputKeys() const;

    // Unknown keys are ignored (and read as an invalid QVariant).
    void setValue(const QString &key, const QVariant &value);
    QVariant value(const QString &key) const;

    // Every input back to its default.
    void setDefaults();
    // The image made from the current inputs; null when a needed input image is missing.
    QImage outputImage() const;
    // An independent filter with the same inputs.
    std::shared_ptr<ZQFilter> copy() const { return clone(); }

protected:
    ZQFilter(QString name, QString displayName);
    void addInput(const QString &key, const QVariant &defaultValue);

    QImage image(const QString &key) const;
    double number(const QString &key) const;
    QPointF point(const QString &key) const;

    virtual QImage render() const = 0;
    virtual std::shared_ptr<ZQFilter> clone() const = 0;

private:
    struct Input {
        QString key;
        QVariant defaultValue;
        QVariant value;
    };
    QString m_name;
    QString m_displayName;
    QList<Input> m_inputs;
};

// The standard 32-bit premultiplied layout every filter works in; null stays null.
QImage ZQFilterImage(const QImage &image);

// Helper base that gives a filter class its copy operation.
template <class Derived>
class ZQFilterBase : public ZQFilter {
protected:
    using ZQFilter::ZQFilter;
    std::shared_ptr<ZQFilter> clone() const override
    {
        return std::make_shared<Derived>(static_cast<const Derived &>(*this));
    }
};

namespace ZQFilterKernel {

// One premultiplied pixel, components 0 to 255.
struct Pixel {
    float b = 0, g = 0, r = 0, a = 0;
    Pixel operator+(const Pixel &o) const { return {b + o.b, g + o.g, r + o.r, a + o.a}; }
    Pixel operator*(float k) const { return {b * k, g * k, r * k, a * k}; }
    bool isClear() const { return b == 0 && g == 0 && r == 0 && a == 0; }
};

// Reads an image in kernel coordinates (see the header comment).
class Sampler {
public:
    Sampler() = default;
    explicit Sampler(const QImage &image);
    double width() const { return m_width; }
    double height() const { return m_height; }
    bool isNull() const { return m_bits == nullptr; }
    // Inline: the kernels call it for every pixel of every frame.
    Pixel read(double x, double y) const
    {
        if (!m_bits || !std::isfinite(x) || !std::isfinite(y))
            return {};
        // Continuous position in pixel units, 0 at the centre of the top-left pixel.
        const double fx = x - 0.5;
        const double fy = m_height - 0.5 - y;
        if (fx <= -1 || fy <= -1 || fx >= m_width || fy >= m_height)
            return {};
        const double x0 = std::floor(fx);
        const double y0 = std::floor(fy);
        const float ax = float(fx - x0);
        const float ay = float(fy - y0);
        const int c = int(x0);
        const int r = int(y0);
        if (ax == 0 && ay == 0)
            return texel(c, r);
        const Pixel p00 = texel(c, r);
        const Pixel p10 = ax != 0 ? texel(c + 1, r) : Pixel{};
        const Pixel p01 = ay != 0 ? texel(c, r + 1) : Pixel{};
        const Pixel p11 = ax != 0 && ay != 0 ? texel(c + 1, r + 1) : Pixel{};
        return p00 * ((1 - ax) * (1 - ay)) + p10 * (ax * (1 - ay)) + p01 * ((1 - ax) * ay) + p11 * (ax * ay);
    }

private:
    Pixel texel(int column, int rowFromTop) const
    {
        if (column < 0 || rowFromTop < 0 || column >= m_width || rowFromTop >= m_height)
            return {};
        const quint32 v = reinterpret_cast<const quint32 *>(m_bits + rowFromTop * m_bytesPerLine)[column];
        return {float(v & 0xff), float((v >> 8) & 0xff), float((v >> 16) & 0xff), float(v >> 24)};
    }
    const uchar *m_bits = nullptr;
    qsizetype m_bytesPerLine = 0;
    int m_width = 0;
    int m_height = 0;
};

// Evaluates kernel(x, y) at every pixel centre of a width x height image on the calling thread
// (callers that render many frames spread the frames over threads).
QImage render(int width, int height, const std::function<Pixel(double x, double y)> &kernel);

} // namespace ZQFilterKernel
