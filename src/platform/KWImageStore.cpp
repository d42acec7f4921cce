#include "platform/KWImageStore.h"

#include "platform/KWBundle.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <mutex>

namespace {

constexpr char kImagesFolder[] = "images/";
constexpr char kDefaultImageSuffix[] = ".png";

// Names come from code, but a name must never reach outside the images folder.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !name.contains(QChar(u'\0'));
}

QImage imageFromResources(const QString &name)
{
    if (!isPlainName(name))
        return {};
    QStringList candidates{KWBundleResourcePath(QLatin1String(kImagesFolder) + name)};
    if (QFileInfo(name).suffix().isEmpty())
        candidates.append(candidates.first() + QLatin1String(kDefaultImageSuffix));
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace

struct KWImageStore::Private {
    std::mutex mutex;
    QHash<QString, Painter> painters;
    QList<QPair<QString, PatternPainter>> patternPainters;
    QHash<QString, QImage> cache;
};

KWImageStore &KWImageStore::shared()
{
    static KWImageStore store;
    return store;
}

KWImageStore::KWImageStore()
    : d(new Private)
{
}

void KWImageStore::registerPatternPainter(const QString &key, PatternPainter painter)
{
    std::lock_guard lock(d->mutex);
    for (auto &entry : d->patternPainters) {
        if (entry.first == key) {
            entry.second = std::move(painter);
            d->cache.clear();
            return;
        }
    }
    d->patternPainters.append({key, std::move(painter)});
}

void KWImageStore::registerImage(const QString &name, Painter painter)
{
    std::lock_guard lock(d->mutex);
    d->painters.insert(name, std::move(painter));
    d->cache.remove(name);
}

QImage KWImageStore::imageNamed(const QString &name)
{
    Painter painter;
    QList<QPair<QString, PatternPainter>> patternPainters;
    {
        std::lock_guard lock(d->mutex);
        const auto cached = d->cache.constFind(name);
        if (cached != d->cache.constEnd())
            return *cached;
        painter = d->painters.value(name);
        if (!painter)
            patternPainters = d->patternPainters;
    }

    // Drawn outside the lock: a painter may compose other named images.
    QImage image = imageFromResources(name);
    if (image.isNull() && painter)
        image = painter();
    for (qsizetype i = 0; image.isNull() && i < patternPainters.size(); ++i)
        image = patternPainters.at(i).second(name);
    if (image.isNull())
        return {};

    std::lock_guard lock(d->mutex);
    return *d->cache.insert(name, image);
}

void KWImageStore::clearCache()
{
    std::lock_guard lock(d->mutex);
    d->cache.clear();
}
