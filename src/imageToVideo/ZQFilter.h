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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Four floats handled as one value: the compiler turns the arithmetic on them into vector
// instructions, one per operation for the four components of a pixel.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int __attribute__((vector_size(16)));

// One premultiplied pixel, components 0 to 255, in the order blue, green, red, alpha.
struct Pixel {
    Lanes v = {0, 0, 0, 0};

    Pixel() = default;
    Pixel(float blue, float green, float red, float alpha) : v{blue, green, red, alpha} {}
    explicit Pixel(Lanes lanes) : v(lanes) {}

    float b() const { return v[0]; }
    float g() const { return v[1]; }
    float r() const { return v[2]; }
    float a() const { return v[3]; }
    Pixel operator+(const Pixel &o) const { return Pixel(v + o.v); }
    Pixel operator*(float k) const { return Pixel(v * k); }
    bool isClear() const { return b() == 0 && g() == 0 && r() == 0 && a() == 0; }
};

// A stored 32-bit premultiplied pixel as a Pixel, and back (rounded to the nearest whole value,
// halves up, each component within 0 to 255 and no colour above its alpha).
inline Pixel unpack(quint32 stored)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(stored));
    const __m128i words = _mm_unpacklo_epi8(bytes, zero);
    return Pixel(Lanes(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))));
#else
    return Pixel(float(stored & 0xff), float((stored >> 8) & 0xff), float((stored >> 16) & 0xff), float(stored >> 24));
#endif
}

inline quint32 pack(const Pixel &p)
{
    Lanes v = p.v > 0 ? p.v : Lanes{0, 0, 0, 0};   // also turns NaN into 0
    v = v < 255 ? v : Lanes{255, 255, 255, 255};
    IntLanes q = __builtin_convertvector(v + 0.5f, IntLanes);
    const int alpha = q[3];
    q = q < alpha ? q : IntLanes{alpha, alpha, alpha, alpha};
#if defined(__SSE2__)
    const __m128i words = _mm_packs_epi32(__m128i(q), __m128i(q));
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    return quint32(alpha) << 24 | quint32(q[2]) << 16 | quint32(q[1]) << 8 | quint32(q[0]);
#endif
}

// Reads an image in kernel coordinates (see the header comment).
class Sampler {
public:
    Sampler() = default;
    explicit Sampler(const QImage &image);
    double width() const { return m_width; }
    double height() const { return m_height; }
    bool isNull() const { return m_bits == nullptr; }
    // Always inline: the kernels call it for every pixel of every frame.
    [[gnu::always_inline]] Pixel read(double x, double y) const
    {
        // Continuous position in pixel units, 0 at the centre of the top-left pixel.
        const double fx = x - 0.5;
        const double fy = m_height - 0.5 - y;
        // Written so that NaN fails too.
        if (!m_bits || !(fx > -1 && fy > -1 && fx < m_width && fy < m_height))
            return {};
        // Floors of values within (-1, size): truncation, one less below a whole value.
        int c = int(fx);
        c -= c > fx;
        int r = int(fy);
        r -= r > fy;
        const float ax = float(fx - c);
        const float ay = float(fy - r);
        if (ax == 0 && ay == 0)
            return texel(c, r);
        Pixel p00, p10, p01, p11;
        if (c >= 0 && r >= 0 && c + 1 < m_width && r + 1 < m_height) {
            // Inside: the neighbours are read as they are. A position on a row or a column of
            // centres (a picture moved sideways or up) blends two of them: the weights of the
            // other two are 0 and add nothing.
            const quint32 *top = reinterpret_cast<const quint32 *>(m_bits + r * m_bytesPerLine) + c;
            if (ay == 0)
                return unpack(top[0]) * (1 - ax) + unpack(top[1]) * ax;
            const quint32 *bottom = reinterpret_cast<const quint32 *>(m_bits + (r + 1) * m_bytesPerLine) + c;
            if (ax == 0)
                return unpack(top[0]) * (1 - ay) + unpack(bottom[0]) * ay;
            p00 = unpack(top[0]);
            p10 = unpack(top[1]);
            p01 = unpack(bottom[0]);
            p11 = unpack(bottom[1]);
        } else {
            p00 = texel(c, r);
            if (ax != 0)
                p10 = texel(c + 1, r);
            if (ay != 0)
                p01 = texel(c, r + 1);
            if (ax != 0 && ay != 0)
                p11 = texel(c + 1, r + 1);
        }
        return p00 * ((1 - ax) * (1 - ay)) + p10 * (ax * (1 - ay)) + p01 * ((1 - ax) * ay) + p11 * (ax * ay);
    }

    // read(x, y) for a position on a pixel centre of the output, as render() hands it to the
    // kernel (a whole number and a half on both axes): the texel there, without interpolating.
    [[gnu::always_inline]] Pixel readUnmoved(double x, double y) const
    {
        Q_ASSERT(x - std::floor(x) == 0.5 && y - std::floor(y) == 0.5);
        if (!m_bits)
            return {};
        // Both differences are whole numbers: truncation is exact.
        return texel(int(x - 0.5), int(m_height - 0.5 - y));
    }

private:
    Pixel texel(int column, int rowFromTop) const
    {
        if (column < 0 || rowFromTop < 0 || column >= m_width || rowFromTop >= m_height)
            return {};
        return unpack(reinterpret_cast<const quint32 *>(m_bits + rowFromTop * m_bytesPerLine)[column]);
    }
    const uchar *m_bits = nullptr;
    qsizetype m_bytesPerLine = 0;
    int m_width = 0;
    int m_height = 0;
};

// Evaluates kernel(x, y) (a Pixel) at every pixel centre of a width x height image on the
// calling thread (callers that render many frames spread the frames over threads). A template,
// so that the kernel and its reads are compiled into the loop.
template <class Kernel>
QImage render(int width, int height, const Kernel &kernel)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < height; ++row) {
        auto *line = reinterpret_cast<quint32 *>(out.scanLine(row));
        const double y = height - row - 0.5;
        for (int column = 0; column < width; ++column)
            line[column] = pack(kernel(column + 0.5, y));
    }
    return out;
}

} // namespace ZQFilterKernel
