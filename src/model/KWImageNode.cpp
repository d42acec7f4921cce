#include "model/KWImageNode.h"

#include "Utilities/KWFormat.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

// libexiv2 0.27's headers still name std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

const char *const kPhotoExtensions[] = {"jpg", "jpeg", "png", "bmp", "tiff", "tif"};

const char kGpsFailed[] = "get photo gps failed...";
const char kResolutionFailed[] = "get photo resolution failed...";
const char kDateFailed[] = "get photo creation date failed...";

const char kExifDateTaken[] = "Exif.Photo.DateTimeOriginal";
const char kExifLongitudeRef[] = "Exif.GPSInfo.GPSLongitudeRef";
const char kExifLongitude[] = "Exif.GPSInfo.GPSLongitude";
const char kExifLatitudeRef[] = "Exif.GPSInfo.GPSLatitudeRef";
const char kExifLatitude[] = "Exif.GPSInfo.GPSLatitude";
// A GPS coordinate is degrees, minutes and seconds.
constexpr long kGPSComponents = 3;
constexpr double kMinutesPerDegree = 60.0;

// libexiv2 wants its XMP toolkit set up once, before threads read metadata, with a lock for
// the namespace registrations that reading may make. Its own warnings are not ours to print.
std::recursive_mutex &xmpMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void lockXmp(void *, bool lock)
{
    if (lock)
        xmpMutex().lock();
    else
        xmpMutex().unlock();
}

void initializeExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
    });
}

// The EXIF data of a file, or the reason it could not be read.
struct ExifReading {
    Exiv2::ExifData data;
    std::string error;
};

ExifReading readExif(const QString &path)
{
    initializeExiv2();
    ExifReading reading;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        reading.data = image->exifData();
    } catch (const std::exception &e) {
        reading.error = e.what();
    }
    return reading;
}

void reportFailure(const char *step, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", step, reason);
}

// Runs one metadata step; a step whose EXIF data could not be read, or that throws, reports
// why and leaves its field empty.
template <typename Step>
void runStep(const char *name, const std::string &priorError, Step step)
{
    if (!priorError.empty()) {
        reportFailure(name, priorError.c_str());
        return;
    }
    try {
        step();
    } catch (const std::exception &e) {
        reportFailure(name, e.what());
    }
}

QString exifText(const Exiv2::ExifData &data, const char *key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end())
        return QString();
    return QString::fromStdString(it->value().toString()).trimmed();
}

// Degrees from the degrees, minutes and seconds rationals (the ones present); a component with
// a zero denominator counts 0.
double exifDegrees(const Exiv2::ExifData &data, const char *key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end())
        return 0.0;
    double degrees = 0.0;
    double scale = 1.0;
    const long count = std::min(it->count(), kGPSComponents);
    for (long i = 0; i < count; ++i) {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second != 0)
            degrees += double(r.first) / double(r.second) / scale;
        scale *= kMinutesPerDegree;
    }
    return std::isfinite(degrees) ? degrees : 0.0;
}

bool hasKey(const Exiv2::ExifData &data, const char *key)
{
    return data.findKey(Exiv2::ExifKey(key)) != data.end();
}

} // namespace

bool KWIsPhotoResolutionAcceptable(const QSizeF &resolution)
{
    return static_cast<long long>(resolution.width()) <= kKWMaxPhotoDimension &&
           static_cast<long long>(resolution.height()) <= kKWMaxPhotoDimension;
}

QStringList KWPhotoExtensions()
{
    QStringList list;
    for (const char *extension : kPhotoExtensions)
        list.append(QString::fromLatin1(extension));
    return list;
}

bool KWIsPhotoFile(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return std::any_of(std::begin(kPhotoExtensions), std::end(kPhotoExtensions),
                       [&](const char *e) { return extension == QLatin1String(e); });
}

std::shared_ptr<KWImageNode> KWImageNode::folderNodeWithPath(const QString &path)
{
    auto node = std::make_shared<KWImageNode>();
    node->setPath(path);
    node->setType(kKWImageNodeFolder);
    return node;
}

std::shared_ptr<KWImageNode> KWImageNode::imageNodeWithContentOfPath(const QString &path)
{
    auto node = std::make_shared<KWImageNode>();
    node->setPath(path);
    QImageReader reader(path);
    if (!reader.canRead())
        return node;

    const ExifReading exif = readExif(path);
    runStep(kGpsFailed, exif.error, [&] {
        if (!hasKey(exif.data, kExifLongitude) && !hasKey(exif.data, kExifLatitude))
            return;
        node->setGps(std::make_shared<KWGPS>(exifText(exif.data, kExifLongitudeRef),
                                             exifDegrees(exif.data, kExifLongitude),
                                             exifText(exif.data, kExifLatitudeRef),
                                             exifDegrees(exif.data, kExifLatitude)));
    });
    runStep(kResolutionFailed, std::string(), [&] {
        const QSize size = reader.size();
        if (size.isValid())
            node->setResolution(QSizeF(size));
    });
    runStep(kDateFailed, exif.error, [&] {
        const QString text = exifText(exif.data, kExifDateTaken);
        if (text.isEmpty())
            return;
        const QDateTime date = QDateTime::fromString(text, kKWExifDateFormat);
        if (date.isValid())
            node->setCreateDate(date);
    });

    const QFileInfo info(path);
    if (info.exists())
        node->setSize(info.size());
    return node;
}

QString KWImageNode::description() const
{
    const QString date = m_createDate.isValid()
                             ? m_createDate.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                             : QStringLiteral("(null)");
    return KWFormat("%@: %@, %@, %lld Mb", isFolder() ? QStringLiteral("Folder->") : QStringLiteral("File->"),
                    m_path, date, m_size);
}

// ---- Order ----

namespace {

QStringView lastPathComponent(const QString &path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(QLatin1Char('/')))
        view.chop(1);
    return view.mid(view.lastIndexOf(QLatin1Char('/')) + 1);
}

template <typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareAscending(const KWImageNode &a, const KWImageNode &b, int key)
{
    switch (key) {
    case kKWImageNodeSortByName: {
        const int r = lastPathComponent(a.path()).compare(lastPathComponent(b.path()), Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case kKWImageNodeSortBySize:
        return compareValues(a.size(), b.size());
    case kKWImageNodeSortByDate: {
        const bool hasA = a.createDate().isValid();
        const bool hasB = b.createDate().isValid();
        if (!hasA || !hasB)
            return compareValues(hasA, hasB);
        return compareValues(a.createDate(), b.createDate());
    }
    case kKWImageNodeSortByGPS: {
        const KWGPS *gpsA = a.gps().get();
        const KWGPS *gpsB = b.gps().get();
        if (!gpsA || !gpsB)
            return compareValues(gpsA != nullptr, gpsB != nullptr);
        return gpsA->compare(gpsB);
    }
    default:
        return 0;
    }
}

} // namespace

int KWCompareImageNodes(const KWImageNode &a, const KWImageNode &b, int key, int direction)
{
    if (a.isFolder() && b.isFolder())
        return 0;
    const int r = compareAscending(a, b, key);
    return KWImageNodeOrderIsDescending(direction) ? -r : r;
}

void KWSortImageNodes(KWImageNodeList &nodes, int key, int direction)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [key, direction](const std::shared_ptr<KWImageNode> &a, const std::shared_ptr<KWImageNode> &b) {
                         return KWCompareImageNodes(*a, *b, key, direction) < 0;
                     });
    for (const auto &node : nodes) {
        if (node->isFolder())
            KWSortImageNodes(node->imageNodes(), key, direction);
    }
}
