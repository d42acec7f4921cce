/*
 * Implements the filters' common part: creation by name, storage of inputs, and access to pixels
 * for the kernels. filterWithName looks up a factory and returns a new filter at its defaults;
 * callers then change inputs with setValue, and outputImage() runs the derived class's render(),
 * which reads them back through image(), number() and point(). Nothing is cached, so each
 * outputImage() call renders again.
 */
#include "imageToVideo/ZQFilter.h"

#include "imageToVideo/ZQBuiltinFilters.h"
#include "imageToVideo/ZQCustomTransitionFilters.h"

#include <QtCore/QMap>

#include <algorithm>
#include <cmath>

namespace {

// Built once on first use; initialisation of a local static is thread-safe. The built-in filters
// are inserted second, so they win where a name occurs in both lists.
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

// The current value starts as the default. A default image must already be in the premultiplied
// layout, since neither this nor setDefaults() converts it. Keys should be unique: setValue() and
// value() stop at the first match.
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

// An unknown key or a value of another type gives a null image, which a Sampler reads as
// transparent.
QImage ZQFilter::image(const QString &key) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QImage ? v.value<QImage>() : QImage();
}

// An unknown key or a value that does not convert gives 0.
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

// Keeps a bare pointer into the image without owning it, so the QImage must outlive the sampler
// and stay unmodified. A null image leaves the members at their defaults, and isNull() is then
// true.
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

} // namespace ZQFilterKernel
