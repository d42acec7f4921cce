#include "imageToVideo/ZQFilter.h"

#include "imageToVideo/ZQBuiltinFilters.h"
#include "imageToVideo/ZQCustomTransitionFilters.h"

#include <QtCore/QMap>

#include <algorithm>
#include <cmath>

namespace {

const QMap<QString, ZQFilter::Factory> &factoryTable()
{
    static const QMap<QString, ZQFilter::Factory> table = [] {
        QMap<QString, ZQFilter::Factory> map;
        for (const auto &entry : ZQCustomTransitionFilterFactories())
            map.insert(entry.first, entry.second);
        for (const auto &entry : ZQBuiltinFilterFactories())
            map.insert(entry.first, entry.second);
        return map;
    }();
    return table;
}

} // namespace

QImage ZQFilterImage(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- ZQFilter ----

ZQFilter::ZQFilter(QString name, QString displayName)
    : m_name(std::move(name))
    , m_displayName(std::move(displayName))
{
}

std::shared_ptr<ZQFilter> ZQFilter::filterWithName(const QString &name)
{
    const auto it = factoryTable().constFind(name);
    if (it == factoryTable().constEnd())
        return nullptr;
    std::shared_ptr<ZQFilter> filter = it.value()();
    if (filter)
        filter->setDefaults();
    return filter;
}

QStringList ZQFilter::filterNames()
{
    return factoryTable().keys();
}

QStringList ZQFilter::inputKeys() const
{
    QStringList keys;
    for (const Input &input : m_inputs)
        keys.append(input.key);
    return keys;
}

void ZQFilter::addInput(const QString &key, const QVariant &defaultValue)
{
    m_inputs.append({key, defaultValue, defaultValue});
}

void ZQFilter::setValue(const QString &key, const QVariant &value)
{
    for (Input &input : m_inputs) {
        if (input.key == key) {
            // Images are kept in the one layout the kernels read.
            input.value = value.metaType().id() == QMetaType::QImage
                ? QVariant(ZQFilterImage(value.value<QImage>()))
                : value;
            return;
        }
    }
}

QVariant ZQFilter::value(const QString &key) const
{
    for (const Input &input : m_inputs)
        if (input.key == key)
            return input.value;
    return QVariant();
}

void ZQFilter::setDefaults()
{
    for (Input &input : m_inputs)
        input.value = input.defaultValue;
}

QImage ZQFilter::outputImage() const
{
    return render();
}

QImage ZQFilter::image(const QString &key) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QImage ? v.value<QImage>() : QImage();
}

double ZQFilter::number(const QString &key) const
{
    return value(key).toDouble();
}

QPointF ZQFilter::point(const QString &key) const
{
    return value(key).toPointF();
}

// ---- Kernel helpers ----

namespace ZQFilterKernel {

Sampler::Sampler(const QImage &image)
{
    if (image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    m_bits = image.constBits();
    m_bytesPerLine = image.bytesPerLine();
    m_width = image.width();
    m_height = image.height();
}

Pixel Sampler::texel(int column, int rowFromTop) const
{
    if (column < 0 || rowFromTop < 0 || column >= m_width || rowFromTop >= m_height)
        return {};
    const quint32 v = reinterpret_cast<const quint32 *>(m_bits + rowFromTop * m_bytesPerLine)[column];
    return {float(v & 0xff), float((v >> 8) & 0xff), float((v >> 16) & 0xff), float(v >> 24)};
}

Pixel Sampler::read(double x, double y) const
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

QImage render(int width, int height, const std::function<Pixel(double x, double y)> &kernel)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    auto component = [](float v) { return quint32(std::clamp(std::lround(v), 0L, 255L)); };
    for (int row = 0; row < height; ++row) {
        auto *line = reinterpret_cast<quint32 *>(out.scanLine(row));
        const double y = height - row - 0.5;
        for (int column = 0; column < width; ++column) {
            Pixel p = kernel(column + 0.5, y);
            // Keep the premultiplied invariant: no colour above its alpha.
            const quint32 a = component(p.a);
            line[column] = (a << 24) | (std::min(component(p.r), a) << 16) | (std::min(component(p.g), a) << 8)
                           | std::min(component(p.b), a);
        }
    }
    return out;
}

} // namespace ZQFilterKernel
