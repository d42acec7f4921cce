#pragma once
// The catalogue of slideshow transitions: maps a transition number to a filter and draws one
// frame of a transition at a given progress. The shared catalogue (instance()) serves the
// windows on the GUI thread; a thread that renders on its own (the engine's workers) makes a
// catalogue of its own, since the filters keep their inputs between uses.

#include "imageToVideo/ZQFilter.h"
#include "imageToVideo/ZQTimeFunction.h"

#include <QtCore/QMap>
#include <QtCore/QRectF>
#include <QtCore/QSet>

#include <memory>

// Transition numbers: what the slideshow setting stores and the engine job lists.
enum ZQEffectType : int {
    kZQEffectBarsSwipe = 0,
    kZQEffectDissolve = 1,
    kZQEffectFlash = 2,
    kZQEffectRipple = 3,
    kZQEffectSwipe = 4,
    kZQEffectMod = 5,
    kZQEffectPageCurl = 6,
    kZQEffectPush = 7,
    kZQEffectMove = 8,
    kZQEffectTwirl = 9,
    kZQEffectImplosion = 10,
    kZQEffectFade = 11,
    kZQEffectTileOut = 12,
    kZQEffectTileIn = 13,
    kZQEffectRotation0 = 14,
    kZQEffectRotation3 = 17,
    kZQEffectNone = 18,     // a cut
    kZQEffectRandom = 19,   // one of 0 to 17, drawn anew at each request
};
inline constexpr int kZQEffectTypeCount = 18;

class ZQEffectManager {
public:
    // A catalogue of its own, with the bundle's shading image.
    ZQEffectManager();
    // A catalogue of its own with this shading image (the engine takes it from its job).
    explicit ZQEffectManager(const QImage &shading);
    ZQEffectManager(const ZQEffectManager &) = delete;
    ZQEffectManager &operator=(const ZQEffectManager &) = delete;

    // The shared catalogue, made on first use; endManager() releases it and the next
    // instance() makes a new one. Both thread-safe; the catalogue itself is for the GUI thread.
    static std::shared_ptr<ZQEffectManager> instance();
    static void endManager();

    // The filter name of a type (0 to 17); empty for any other.
    static QString filterNameOfType(int type);
    // A new filter of that name with its defaults; null for an unknown name.
    static std::shared_ptr<ZQFilter> filterWithName(const QString &name);
    // A copy of the shared catalogue's filter of the type; types 15 to 17 set the copy's mode.
    static std::shared_ptr<ZQFilter> independentFilterWithType(int type);

    // Gives a filter of the type the parameters a view of that extent draws it with: the centre
    // and extent of the view, the shading image, the rotation's mode. A cut, random and the
    // plain transitions take their defaults.
    static void configureTransitionFilter(ZQFilter &filter, int type, const QRectF &extent, const QImage &shading);

    // This catalogue's filter of the type (14 to 17 share one rotation filter; 19 draws one at
    // random); null for 18 and types outside the table.
    std::shared_ptr<ZQFilter> filterWithZQType(int type);
    std::shared_ptr<ZQFilter> filterWithCIName(const QString &name) const;
    std::shared_ptr<ZQFilter> filterWithRandom();
    // Whether a frame routine has given that filter its fixed parameters ("<name>_init").
    bool hasMarker(const QString &key) const { return m_markers.contains(key); }

    // The bundle's images, read anew on every call.
    static QImage shadingImage();
    static QImage blankImage();
    static QString shadingImagePath();
    static QString blankImagePath();

    // The frame of a transition from one image to another at a progress from 0 to 1: the source
    // below 0.0001 (and without a target), the target above 0.9999 and for types without a
    // drawing (18, outside the table).
    QImage effectImageWithFromImage(const QImage &from, const QImage &to, int type, float progress);

    std::shared_ptr<ZQMediaTimeFunction> mediaTimeFunc() const { return m_mediaTimeFunc; }
    void setMediaTimeFunc(std::shared_ptr<ZQMediaTimeFunction> function) { m_mediaTimeFunc = std::move(function); }

private:
    void build(const QImage &shading);
    // Gives a filter its fixed parameters once (marker "<name>_init"); the filter or null.
    std::shared_ptr<ZQFilter> prepared(const QString &name, const QList<QPair<QString, QVariant>> &fixed);
    static QImage transition(const std::shared_ptr<ZQFilter> &filter, const QImage &from, const QImage &to, double time);

    QMap<QString, std::shared_ptr<ZQFilter>> m_filters;
    QSet<QString> m_markers;
    QImage m_shading;
    std::shared_ptr<ZQMediaTimeFunction> m_mediaTimeFunc;
};
