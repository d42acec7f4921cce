/*
 * Maps transition numbers to filters and draws single frames with them. build() makes one filter
 * per catalogue name and these objects are reused: effectImageWithFromImage picks one by type and
 * sets its parameters, then transition() hands it the time and both images and renders. Inputs
 * stay in a filter between frames, so values that depend on the images or the type are set again
 * for each frame, while constant ones are set once by prepared(). Callers that need a filter of
 * their own take a copy from independentFilterWithType and can set it up with
 * configureTransitionFilter.
 */
#include "imageToVideo/ZQEffectManager.h"

#include "imageToVideo/ZQCustomTransitionFilters.h"
#include "platform/KWBundle.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRectF>
#include <QtGui/QImageReader>

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Indexed by ZQEffectType, so the order must follow the enum: tile-out (12) stands before tile-in
// (13), unlike in kCatalogueNames. Numbers 14 to 17 name the same filter and differ only in its
// mode.
const char *const kTypeNames[kZQEffectTypeCount] = {
    "CIBarsSwipeTransition", "CIDissolveTransition", "CIFlashTransition", "CIRippleTransition",
    "CISwipeTransition", "CIModTransition", "CIPageCurlTransition", "ZQPushTransform",
    "ZQMoveTransform", "ZQTwirlTransform", "ZQImplosionTransform", "ZQFadeTransform",
    "ZQTileOutTransform", "ZQTileInTransform", "ZQRotationFilter", "ZQRotationFilter",
    "ZQRotationFilter", "ZQRotationFilter",
};

// The catalogue's filters in the order they are made.
const char *const kCatalogueNames[] = {
    "CIBarsSwipeTransition", "CIDissolveTransition", "CIFlashTransition", "CIPageCurlTransition",
    "CIRippleTransition", "CISwipeTransition", "CIModTransition", "ZQPushTransform",
    "ZQMoveTransform", "ZQTwirlTransform", "ZQImplosionTransform", "ZQFadeTransform",
    "ZQTileInTransform", "ZQTileOutTransform", "ZQRotationFilter", "CIAffineTransform",
    "CISourceOverCompositing",
};

const QString kMode = QStringLiteral("inputMode");
const QString kShading = QStringLiteral("inputShadingImage");
const QString kCenter = QStringLiteral("inputCenter");
const QString kExtent = QStringLiteral("inputExtent");
const QString kBackside = QStringLiteral("inputBacksideImage");
const QString kAngle = QStringLiteral("inputAngle");
constexpr int kMediaTimeFunctionType = 4;

// Guards the pointer g_instance, not the catalogue it points to.
std::mutex g_instanceMutex;
std::shared_ptr<ZQEffectManager> g_instance;

QImage readImage(const QString &path)
{
    QImageReader reader(path);
    return ZQFilterImage(reader.read());
}

// The middle in pixels, the same counted from the top or the bottom edge: 1280 x 720 gives (640,
// 360).
QPointF centreOf(const QImage &image)
{
    return image.isNull() ? QPointF(0, 0) : QPointF(image.width() / 2.0, image.height() / 2.0);
}

} // namespace

ZQEffectManager::ZQEffectManager()
{
    build(shadingImage());
}

ZQEffectManager::ZQEffectManager(const QImage &shading)
{
    build(ZQFilterImage(shading));
}

// A name without a factory is left out of m_filters; a lookup then gives null and transition()
// falls back to the target image.
void ZQEffectManager::build(const QImage &shading)
{
    m_shading = shading;
    for (const char *name : kCatalogueNames) {
        if (std::shared_ptr<ZQFilter> filter = filterWithName(QLatin1String(name)))
            m_filters.insert(QLatin1String(name), filter);
    }
    if (const auto ripple = m_filters.value(QStringLiteral("CIRippleTransition")))
        ripple->setValue(kShading, m_shading);
    m_mediaTimeFunc = std::make_shared<ZQMediaTimeFunction>();
    m_mediaTimeFunc->changeTimeFuncType(kMediaTimeFunctionType);
}

// The returned pointer shares ownership, so a catalogue still in use outlives endManager() until
// its last holder lets go.
std::shared_ptr<ZQEffectManager> ZQEffectManager::instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_shared<ZQEffectManager>();
    return g_instance;
}

void ZQEffectManager::endManager()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

QString ZQEffectManager::filterNameOfType(int type)
{
    if (type < 0 || type >= kZQEffectTypeCount)
        return QString();
    return QLatin1String(kTypeNames[type]);
}

std::shared_ptr<ZQFilter> ZQEffectManager::filterWithName(const QString &name)
{
    return ZQFilter::filterWithName(name);
}

// The copy starts with whatever inputs the shared filter holds at that moment. Type 16 gets mode
// 2. Random (19) is resolved inside filterWithZQType, so the number drawn is not known here and
// the mode is left alone.
std::shared_ptr<ZQFilter> ZQEffectManager::independentFilterWithType(int type)
{
    const std::shared_ptr<ZQFilter> shared = instance()->filterWithZQType(type);
    if (!shared)
        return nullptr;
    std::shared_ptr<ZQFilter> copy = shared->copy();
    if (type > kZQEffectRotation0 && type <= kZQEffectRotation3)
        copy->setValue(kMode, double(type - kZQEffectRotation0));
    return copy;
}

std::shared_ptr<ZQFilter> ZQEffectManager::filterWithZQType(int type)
{
    if (type == kZQEffectRandom)
        return filterWithRandom();
    const QString name = filterNameOfType(type);
    return name.isEmpty() ? nullptr : m_filters.value(name);
}

std::shared_ptr<ZQFilter> ZQEffectManager::filterWithCIName(const QString &name) const
{
    return m_filters.value(name);
}

std::shared_ptr<ZQFilter> ZQEffectManager::filterWithRandom()
{
    // The remainder is 0 to 17, so the call back into filterWithZQType cannot lead here a second
    // time. Four of the 18 numbers give the rotation filter, whose mode stays as it was.
    return filterWithZQType(int(QRandomGenerator::global()->generate() % kZQEffectTypeCount));
}

QString ZQEffectManager::shadingImagePath()
{
    return KWBundleResourcePath(QStringLiteral("ZQI2VShading.tiff"));
}

QString ZQEffectManager::blankImagePath()
{
    return KWBundleResourcePath(QStringLiteral("ZQI2VBlank.jpg"));
}

QImage ZQEffectManager::shadingImage()
{
    return readImage(shadingImagePath());
}

QImage ZQEffectManager::blankImage()
{
    return readImage(blankImagePath());
}

// The marker makes later calls return the filter untouched. If other code resets such a filter to
// its defaults, the fixed values are not applied again while the marker stands.
std::shared_ptr<ZQFilter> ZQEffectManager::prepared(const QString &name, const QList<QPair<QString, QVariant>> &fixed)
{
    const std::shared_ptr<ZQFilter> filter = m_filters.value(name);
    const QString marker = name + QStringLiteral("_init");
    if (filter && !m_markers.contains(marker)) {
        // Defaults come first because they would overwrite the fixed values. They also drop the
        // shading image that build() gave the ripple filter, so the ripple's fixed list has to
        // name it again.
        filter->setDefaults();
        for (const auto &entry : fixed)
            filter->setValue(entry.first, entry.second);
        m_markers.insert(marker);
    }
    return filter;
}

QImage ZQEffectManager::transition(const std::shared_ptr<ZQFilter> &filter, const QImage &from, const QImage &to,
                                   double time)
{
    if (!filter)
        return to;
    filter->setValue(kZQInputTimeKey, time);
    filter->setValue(kZQInputImageKey, from);
    filter->setValue(kZQInputTargetImageKey, to);
    return filter->outputImage();
}

// Works on the caller's filter and touches no catalogue state. Where setDefaults() is used it
// comes before the other values, since it resets every input.
void ZQEffectManager::configureTransitionFilter(ZQFilter &filter, int type, const QRectF &extent,
                                                const QImage &shading)
{
    const QPointF centre = extent.center();
    switch (type) {
    case kZQEffectFlash:
        filter.setDefaults();
        filter.setValue(kCenter, centre);
        filter.setValue(kExtent, extent);
        break;
    case kZQEffectRipple:
        filter.setDefaults();
        filter.setValue(kCenter, centre);
        filter.setValue(kShading, shading);
        break;
    case kZQEffectMod:
        filter.setDefaults();
        filter.setValue(kCenter, centre);
        break;
    case kZQEffectPageCurl:
        filter.setDefaults();
        // This path curls at minus pi / 4 with the shading image as backside;
        // effectImageWithFromImage uses plus pi / 4 and the source photo. Changing one does not
        // change the other.
        filter.setValue(kAngle, double(float(-std::numbers::pi / 4)));
        filter.setValue(kShading, shading);
        filter.setValue(kBackside, shading);
        filter.setValue(kExtent, extent);
        break;
    default:
        // Rotations change only their mode and keep their other inputs. Types 7 to 13 match
        // neither branch, so the filter keeps all its current values.
        if (type >= kZQEffectRotation0 && type <= kZQEffectRotation3)
            filter.setValue(kMode, double(type - kZQEffectRotation0));
        else if (type == kZQEffectBarsSwipe || type == kZQEffectDissolve || type == kZQEffectSwipe
                 || type >= kZQEffectNone)
            filter.setDefaults();
        break;
    }
}

QImage ZQEffectManager::effectImageWithFromImage(const QImage &from, const QImage &to, int type, float progress)
{
    // The missing target is tested before the upper end, so without a target the source is shown
    // even at progress 1.
    if (progress < 0.0001f || to.isNull())
        return from;
    if (progress > 0.9999f)
        return to;
    constexpr double pi = std::numbers::pi;
    const double p = progress;
    switch (type) {
    case kZQEffectBarsSwipe:
    // Random is drawn as the bars swipe here: nothing is drawn by lot per frame, so successive
    // frames of one transition use the same filter.
    case kZQEffectRandom:
        return transition(prepared(QStringLiteral("CIBarsSwipeTransition"),
                                   {{QStringLiteral("inputAngle"), pi},
                                    {QStringLiteral("inputWidth"), 50.0},
                                    {QStringLiteral("inputBarOffset"), 100.0}}),
                          from, to, p);
    case kZQEffectDissolve:
        return transition(m_filters.value(QStringLiteral("CIDissolveTransition")), from, to, p);
    case kZQEffectFlash: {
        const auto filter = m_filters.value(QStringLiteral("CIFlashTransition"));
        // Set for each frame, not through prepared(), because the next source image may have
        // another size.
        if (filter)
            filter->setValue(kCenter, centreOf(from));
        return transition(filter, from, to, p);
    }
    case kZQEffectRipple: {
        const auto filter = prepared(QStringLiteral("CIRippleTransition"),
                                     {{kShading, m_shading}, {QStringLiteral("inputWidth"), 80.0},
                                      {QStringLiteral("inputScale"), 30.0}});
        if (filter)
            filter->setValue(kCenter, centreOf(from));
        // Eases the time with a half cosine, slow at both ends: 0.25 becomes about 0.146 and 0.5
        // stays 0.5. The checks above keep p below 1, so fmod leaves it unchanged.
        const double f = std::fmod(p, 1.0);
        return transition(filter, from, to, (1 - std::cos(pi * f)) / 2);
    }
    case kZQEffectSwipe:
        return transition(prepared(QStringLiteral("CISwipeTransition"), {{QStringLiteral("inputAngle"), pi}}), from,
                          to, p);
    case kZQEffectMod: {
        const auto filter = prepared(QStringLiteral("CIModTransition"), {});
        if (filter)
            filter->setValue(kCenter, centreOf(from));
        return transition(filter, from, to, p);
    }
    case kZQEffectPageCurl: {
        const auto filter = prepared(QStringLiteral("CIPageCurlTransition"),
                                     {{QStringLiteral("inputAngle"), pi / 4},
                                      {QStringLiteral("inputRadius"), 100.0},
                                      {kShading, m_shading}});
        if (!filter)
            return to;
        // The curl and the crop below both use the target's rectangle, whatever the size of the
        // source.
        const QRectF extent(0, 0, to.width(), to.height());
        filter->setValue(QStringLiteral("inputBacksideImage"), from);
        filter->setValue(QStringLiteral("inputExtent"), extent);
        const QImage curled = transition(filter, from, to, p);
        // build() does not put a crop filter in the catalogue, so a new one is made for each
        // frame.
        const auto crop = m_filters.contains(QStringLiteral("CICrop")) ? m_filters.value(QStringLiteral("CICrop"))
                                                                        : filterWithName(QStringLiteral("CICrop"));
        crop->setValue(kZQInputImageKey, curled);
        crop->setValue(QStringLiteral("inputRectangle"), extent);
        return crop->outputImage();
    }
    case kZQEffectPush:
        return transition(m_filters.value(QStringLiteral("ZQPushTransform")), from, to, p);
    case kZQEffectMove:
        return transition(m_filters.value(QStringLiteral("ZQMoveTransform")), from, to, p);
    case kZQEffectTwirl:
        return transition(m_filters.value(QStringLiteral("ZQTwirlTransform")), from, to, p);
    case kZQEffectImplosion:
        return transition(m_filters.value(QStringLiteral("ZQImplosionTransform")), from, to, p);
    case kZQEffectFade:
        return transition(m_filters.value(QStringLiteral("ZQFadeTransform")), from, to, p);
    case kZQEffectTileOut:
        return transition(m_filters.value(QStringLiteral("ZQTileOutTransform")), from, to, p);
    case kZQEffectTileIn:
        return transition(m_filters.value(QStringLiteral("ZQTileInTransform")), from, to, p);
    default:
        break;
    }
    if (type >= kZQEffectRotation0 && type <= kZQEffectRotation3) {
        const auto filter = m_filters.value(QStringLiteral("ZQRotationFilter"));
        // The four rotation types share this one filter, so the mode left by an earlier type must
        // be replaced before each frame: type 16 gives mode 2.
        if (filter)
            filter->setValue(kMode, double(type - kZQEffectRotation0));
        return transition(filter, from, to, p);
    }
    // Reached by 18 and by numbers outside the table: the target appears as soon as progress
    // reaches 0.0001, which makes a cut.
    return to;
}
