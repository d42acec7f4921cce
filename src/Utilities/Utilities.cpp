/*
 * Free functions that answer small questions for the rest of the program and keep almost no state
 * between calls. File checks rest on constant extension tables; output names pass through a chain
 * in which a numbered name is measured in UTF-8 bytes and its base cut before the path is tested.
 * Pictures are decoded through one reader setup that fits them to a box, and only the retry for
 * large photos touches process-wide state, under a lock. Requests to the desktop and the browser
 * end in KWPlatformActions, while the bundle's plist and the user defaults supply names, versions
 * and language.
 */
#include "Utilities/Utilities.h"

#include "Utilities/KWApplicationLanguage.h"

#include "platform/KWBundle.h"
#include "platform/KWImageStore.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImageReader>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Entries must be lower case: contains() compares exactly, and KWIsSupportedVideoFile lowers the
// file's extension first. KWSupportedVideoExtensions hands them out in this order.
const char *const kVideoExtensions[] = {
    "asf", "avc", "avi", "h264", "wmv", "wmp", "wm", "rm", "rmvb", "ram", "ra", "rpm", "rt",
    "dat", "m1v", "m2v", "m2t", "m2ts", "m2p", "tpr", "tp", "pss", "pva", "mpg", "mpeg", "m4k",
    "mod", "mpe", "ts", "m4b", "m4p", "m4v", "mp4", "mpeg2", "mpg4", "mpeg4", "3gp", "3gpp",
    "3gp2", "3g2", "mov", "qt", "flv", "f4v", "hlv", "vob", "amv", "evo", "bik", "divx", "div",
    "mkv", "mts", "ogm", "pmp", "webm", "vp6", "vp8", "swf", "vpx", "xvid"};

const char *const kWatermarkImageTypes[] = {"jpg", "jpeg", "png", "tiff", "tif", "bmp"};
// Wider than kWatermarkImageTypes by "jpe" and "bmpf". This table answers KWIsImageExtension,
// while the other is the list KWWatermarkImageTypes returns, so a new type may belong in both.
const char *const kImageExtensions[] = {"png", "jpg", "jpeg", "jpe", "tiff", "tif", "bmp", "bmpf"};

template <size_t N>
QStringList toList(const char *const (&items)[N])
{
    QStringList list;
    list.reserve(N);
    for (const char *item : items)
        list << QString::fromLatin1(item);
    return list;
}

// An exact, case-sensitive search; callers lower the value beforehand.
template <size_t N>
bool contains(const char *const (&items)[N], const QString &value)
{
    for (const char *item : items)
        if (value == QLatin1String(item))
            return true;
    return false;
}

// The plist is read from disk again on each call, nothing being cached. Content that is not a
// dictionary turns into an empty map, which infoString takes as its sign to use the fallback.
QVariantMap infoPlist()
{
    return KWPropertyList::readFile(KWBundlePath() + QStringLiteral("/Contents/Info.plist")).toMap();
}

QString infoString(const QString &key, const QString &fallback)
{
    const QVariantMap info = infoPlist();
    if (info.isEmpty())
        return fallback;
    // The fallback covers a plist without entries, not a single absent key: that gives a null
    // string here.
    return info.value(key).toString();
}

// The leading integer of a version component ("10b" -> 10, "x" -> 0).
long long leadingInteger(const QString &text)
{
    // strtoll needs no error check here: text without a leading number gives 0, and a number too
    // large is held at the largest long long.
    const QByteArray bytes = text.trimmed().toLatin1();
    return std::strtoll(bytes.constData(), nullptr, 10);
}

} // namespace

// ---- File types and system facts ----

QStringList KWSupportedVideoExtensions() { return toList(kVideoExtensions); }

// The map sorts by key, so the order of the extension list is lost here; callers that need it use
// KWSupportedVideoExtensions.
QVariantMap KWSupportedVideoExtensionTable()
{
    QVariantMap table;
    for (const QString &ext : KWSupportedVideoExtensions())
        table.insert(ext, ext);
    return table;
}

bool KWIsSupportedVideoFile(const QString &path)
{
    // suffix() takes the text after the last dot, so "a.b.MP4" is tested as "mp4". Only the name
    // is looked at; the file need not exist.
    const QString ext = QFileInfo(path).suffix().toLower();
    return !ext.isEmpty() && contains(kVideoExtensions, ext);
}

QStringList KWWatermarkImageTypes() { return toList(kWatermarkImageTypes); }

bool KWIsImageExtension(const QString &extension)
{
    // Expects the bare extension: "PNG" matches, ".png" with its dot does not.
    return contains(kImageExtensions, extension.toLower());
}

int KWProcessorCount()
{
    // sysconf answers -1 when it cannot tell, hence the floor of 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Tells the pointer size this program was built with; the machine is not asked.
int KWIs64BitCapable() { return sizeof(void *) == 8 ? 1 : 0; }

int KWSystemVersion() { return 0x1080; }

QString KWBundleName() { return infoString(QStringLiteral("CFBundleName"), QString::fromLatin1("")); }

QString KWBundleShortVersion()
{
    return infoString(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.0.0"));
}

QString KWPreferredLanguageCode()
{
    // Matching is exact and looks at the first preferred language alone: "zh-Hant" gives
    // "zh-hant", while a regional tag such as "de-CH" has no row and ends at "en". An empty
    // language list does too, because value(0) is then a null string.
    static const struct { const char *language; const char *code; } table[] = {
        {"en", "en"}, {"zh-Hant", "zh-hant"}, {"zh-Hans", "zh-hans"}, {"ja", "ja"},
        {"de", "de"}, {"es", "es"}, {"it", "it"}, {"pt-PT", "pt-pt"}, {"ko", "ko"}, {"fr", "fr"}};
    const QStringList languages = KWUserDefaults::standardUserDefaults().appleLanguages();
    const QString first = languages.value(0);
    for (const auto &row : table)
        if (first == QLatin1String(row.language))
            return QString::fromLatin1(row.code);
    return QStringLiteral("en");
}

QString KWLogReportTitle()
{
    // The version is printed in base 16, so 0x1080 reads "1080". All three values go into one
    // arg() call, which keeps a "%2" inside the bundle name from being taken for a placeholder.
    return QStringLiteral("%1 [%2] (%3) log")
        .arg(KWBundleName(), QString::number(KWSystemVersion(), 16), KWBundleShortVersion());
}

QString KWContactTitle()
{
    return QStringLiteral("%1 [%2] (%3)")
        .arg(KWBundleName(), QString::number(KWSystemVersion(), 16), KWBundleShortVersion());
}

// ---- Paths and files ----

bool KWCreateDirectory(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    // exists() follows links and reports false for a link whose target is gone, so the link itself
    // is tested as well.
    if (QFileInfo::exists(dir) || QFileInfo(dir).isSymLink())
        return false;
    return QDir().mkpath(dir);
}

QString KWFolderWriteProblem(const QString &folder, qint64 probeBytes)
{
    // QDir takes an empty path for the current folder, which would then be probed in place of the
    // one asked about.
    if (folder.isEmpty())
        return qt_error_string(ENOENT);
    // mkostemp replaces the six X characters inside this buffer, so it has to be writable, and the
    // same buffer later names the file to unlink.
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    // A new file of a name nobody else uses, closed in the children other threads start.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    static const char zeros[8192] = {};
    // Zeros go out in blocks of up to 8192 bytes: a probe of 20000 writes 8192, 8192 and 3616. A
    // short write just lowers what is left, an interrupted one is tried again, and a write of
    // nothing counts as an I/O error so that the loop cannot spin forever.
    int error = 0;
    for (qint64 left = probeBytes; left > 0 && error == 0;) {
        const ssize_t written = ::write(fd, zeros, size_t(std::min<qint64>(left, qint64(sizeof zeros))));
        if (written > 0)
            left -= written;
        else if (written == 0 || errno != EINTR)
            error = written == 0 ? EIO : errno;
    }
    // Some file systems report a failed write only on close, so its result counts too, but an
    // earlier error is kept as the real reason. The code is saved before unlink, which may change
    // errno.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(probe.constData());
    return error == 0 ? QString() : qt_error_string(error);
}

QString KWDatedNameStamp(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    const QTime time = moment.time();
    // Marker and hour both derive from the 24-hour value, so 12:00 to 12:59 falls under the
    // afternoon marker.
    const QString marker = time.hour() < 12 ? locale.amText() : locale.pmText();
    // A 12-hour clock: the first hour after midnight and after noon is 12, never 00.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    // Five minutes and nine seconds past midnight gives "12.05.09" after the morning marker; each
    // number is padded to two digits so the stamp's numeric part keeps its width.
    return QStringLiteral("%1 at %2 %3.%4.%5")
        .arg(moment.date().toString(QStringLiteral("yyyy-MM-dd")), marker)
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString KWLeftUTF8Bytes(const QString &text, qsizetype maxBytes)
{
    // `bytes` counts UTF-8 output while `end` counts UTF-16 units; they advance separately because
    // a surrogate pair is two units but four bytes.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char16_t unit = text.at(end).unicode();
        const bool pair = QChar::isHighSurrogate(unit) && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        // A lone surrogate is written as U+FFFD, three bytes.
        const qsizetype size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        // Stops before the first character that would not fit whole: "aé€" takes 1, 2 and 3 bytes,
        // so a limit of 5 keeps "aé", which is 3 bytes.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return end == text.size() ? text : text.left(end);
}

qsizetype KWFileNameByteLimit(const QString &folder)
{
    // ext4, XFS, Btrfs and tmpfs hold 255 bytes of a name; a folder that cannot be asked (not
    // made yet, gone) is taken to be on such a file system.
    constexpr qsizetype kCommonLimit = 255;
    if (folder.isEmpty())
        return kCommonLimit;
    // pathconf gives -1 both for an error and for a file system that states no limit; either way
    // the common limit applies.
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : kCommonLimit;
}

QString KWFittedFileName(const QString &stem, const QString &tail, qsizetype limitBytes)
{
    // Sizes are in bytes, not characters, since that is how the file system counts. With a limit
    // of 255, the tail " (12).mp4" takes 9 and leaves 246 for the stem. The tail is never cut: if
    // it uses up the limit alone, the stem shrinks to nothing.
    const qsizetype tailBytes = tail.toUtf8().size();
    if (stem.toUtf8().size() + tailBytes <= limitBytes)
        return stem + tail;
    return KWLeftUTF8Bytes(stem, std::max<qsizetype>(0, limitBytes - tailBytes)) + tail;
}

QString KWUniquePath(const QString &folder, const QString &name, int counter)
{
    // No folder names no place: "" must not become the root folder.
    if (folder.isEmpty())
        return QString();
    // Split as a path extension: the text after the last dot, unless the dot leads the name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start an extension, so ".mp4" is numbered as ".mp4 (1)", whereas
    // "clip.mp4" becomes "clip (1).mp4".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // A name past the limit is no name at all (stat answers ENAMETOOLONG, so it would pass as
    // free): a numbered name that would not fit gives up the end of its base instead.
    const qsizetype limit = KWFileNameByteLimit(folder);
    // A counter of 0 tries the plain name first and then (1), (2) and so on; a counter of 1 skips
    // the plain name. The name is fitted anew each round because the number grows: " (10)" needs a
    // byte more than " (9)".
    for (;; ++counter) {
        QString candidate;
        if (counter <= 0) {
            candidate = prefix + name;
        } else {
            candidate = prefix + KWFittedFileName(base, QStringLiteral(" (%1)").arg(counter)
                                                            + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension),
                                                  limit);
        }
        // A link with a missing target does not "exist" but still occupies the name, so it counts
        // as taken.
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return candidate;
    }
}

void KWOpenInFinder(const QString &path)
{
    // The path is passed on in absolute form, so a relative one is resolved here, against this
    // program's current folder.
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (info.isDir())
        KWPlatformActions::shared().openPath(info.absoluteFilePath());
    else
        KWPlatformActions::shared().revealInFileManager(info.absoluteFilePath());
}

QString KWUserApplicationSupportFolder()
{
    // This is the data folder that programs share, with no subfolder for this one added. It is
    // null when the system names no such place.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir::cleanPath(data);
}

bool KWHasVideoTSFolder(const QString &path)
{
    // Expects the folder that holds VIDEO_TS, not VIDEO_TS itself.
    return QFileInfo(path).isDir() && QFileInfo(path + QStringLiteral("/VIDEO_TS")).isDir();
}

// ---- Images ----

QImage KWCGImageFromImage(const QImage &image)
{
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

KWImage KWPlaceholderThumbnail(int width, int height, const QString &text)
{
    // Sides are raised to at least 1 because a QImage with a zero side is null and cannot be
    // painted on.
    QImage image(qMax(width, 1), qMax(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    if (!text.isEmpty()) {
        QFont font;
        font.setBold(true);
        font.setPointSize(60);
        painter.setFont(font);
        painter.setPen(Qt::red);
        const QFontMetrics metrics(font);
        const QRect bounds = metrics.boundingRect(text);
        const int x = (image.width() - metrics.horizontalAdvance(text)) / 2;
        // drawText places the baseline, not the top edge, so the ascent is added to the centred
        // top: height 480, bounds 70 and ascent 56 give 205 + 56 = 261.
        const int y = (image.height() - bounds.height()) / 2 + metrics.ascent();
        painter.drawText(x, y, text);
    } else {
        // The emblem is drawn at its own size; one larger than the picture gets a negative offset
        // and loses its edges evenly. Without the emblem the picture stays black.
        const QImage logo = KWImageStore::shared().imageNamed(QStringLiteral("ZelkEmblem.png"));
        if (!logo.isNull())
            painter.drawImage((image.width() - logo.width()) / 2, (image.height() - logo.height()) / 2, logo);
    }
    return image;
}

KWImage KWCompositeImageCentered(const KWImage &background, const KWImage &overlay)
{
    if (background.isNull())
        return QImage();
    // The result takes the background's size. The overlay is never scaled: 100 x 50 on 640 x 480
    // lands at (270, 215).
    QImage result(background.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(result.rect(), KWCGImageFromImage(background));
    if (!overlay.isNull())
        painter.drawImage((result.width() - overlay.width()) / 2, (result.height() - overlay.height()) / 2, overlay);
    return result;
}

namespace {

// Photos up to this many pixels are decoded even when the reader has to hold the whole picture.
constexpr qint64 kLargestPhotoPixels = 120'000'000;
// Bytes per pixel of the widest image a reader builds (16 bits a channel, four channels).
constexpr qint64 kWidestPixelBytes = 8;

// One reader configured for the file and the box: the picture scaled to fit the box when it is
// larger (the reader scales the picture as stored, before turning it upright).
void prepareReader(QImageReader &reader, const QSize &stored, const QSize &box)
{
    reader.setAutoTransform(true);
    // Without a stored size no scaled size can be worked out, so the picture comes at full size
    // and ThumbnailOfImage shrinks it afterwards.
    if (!stored.isValid() || box.width() <= 0 || box.height() <= 0)
        return;
    // The Rotate90 bit is also part of the 270-degree turn and of the mirrored quarter turns, so
    // one test finds every case that swaps width and height. The box is swapped to match: a 300 x
    // 400 box fits a sideways 4000 x 3000 photo as 400 x 300, which turns into 300 x 400.
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize storedBox = sideways ? box.transposed() : box;
    // Truncation can leave a side of 0: 10000 x 10 in a 100 x 100 box gives 100 x 0, raised here
    // to 100 x 1.
    const QSize fit = KWAspectFitSize(stored.width(), stored.height(), storedBox.width(), storedBox.height())
                          .expandedTo(QSize(1, 1));
    // KWAspectFitSize also enlarges, so the size is set only when it shrinks the picture; small
    // pictures keep their pixels.
    if (fit.width() < stored.width() || fit.height() < stored.height())
        reader.setScaledSize(fit);
}

} // namespace

QImage KWReadImageWithin(const QString &path, const QSize &box)
{
    QSize stored;
    {
        QImageReader reader(path);
        stored = reader.size();
        prepareReader(reader, stored, box);
        QImage image = reader.read();
        // Without a stored size the memory needed for a second try cannot be worked out, so the
        // first result stands even when null.
        if (!image.isNull() || !stored.isValid())
            return image;
    }
    // Some formats are decoded whole before scaling (paletted or 16-bit PNG, for instance), and a
    // large photo then exceeds the readers' allocation limit. Such photos are read one at a time
    // with the limit raised to what the picture needs; the limit is process-wide, so the raise is
    // serialised and undone afterwards, and a picture beyond kLargestPhotoPixels stays unread.
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels <= 0 || pixels > kLargestPhotoPixels)
        return QImage();
    static std::mutex wholeReads;
    std::lock_guard lock(wholeReads);
    // Read under the lock: otherwise another thread's raised limit could be taken for the normal
    // one and put back for good.
    const int limit = QImageReader::allocationLimit();
    // The limit counts in megabytes. 100 million pixels at 8 bytes are 762.9 MB, cut to 762 and
    // raised to 763 by the + 1. A limit of 0 means none is set.
    const qint64 neededMB = pixels * kWidestPixelBytes / (1024 * 1024) + 1;
    if (limit == 0 || neededMB <= limit)
        return QImage();   // the limit was not what refused the picture
    QImageReader::setAllocationLimit(int(neededMB));
    // The second try needs its own reader, set up afresh, since the first has already gone through
    // the file.
    QImageReader reader(path);
    prepareReader(reader, stored, box);
    const QImage image = reader.read();
    // The old limit must return on every way out, so no early return belongs between raising it
    // and this line.
    QImageReader::setAllocationLimit(limit);
    return image;
}

KWImage ThumbnailOfImage(const QString &pathOrFileUrl, int width, int height)
{
    QString path = pathOrFileUrl;
    // A file URL goes through QUrl so that its percent escapes are decoded; one that names no
    // local file gives an empty path and so a null image.
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    if (path.isEmpty() || width <= 0 || height <= 0 || !QFileInfo(path).isFile())
        return QImage();
    QImage image = KWReadImageWithin(path, QSize(width, height));
    if (image.isNull())
        return QImage();
    // Catches pictures whose reader gave no size in advance. A picture smaller than the box is
    // returned as it is, never enlarged.
    if (image.width() > width || image.height() > height)
        image = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {

// White fades from an alpha of 51 (a fifth of 255) to 0 along the line between the points; past
// `to` it stays fully transparent.
QLinearGradient glossGradient(QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, QColor(255, 255, 255, qRound(0.2 * 255)));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    return gradient;
}

} // namespace

// The gloss shapes are given in bottom-up coordinates (y = 0 at the bottom); Qt draws top-down.
KWImage KWGlossImage(const KWImage &image)
{
    if (image.isNull())
        return QImage();
    const double w = image.width(), h = image.height();
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(result.rect(), image);
    QPainterPath clip;
    // On a 100 x 100 picture the shape runs from (0, 80) up the left side, along the top and down
    // to (100, 10), closed by a straight slope. The clip is set after the picture is drawn, or the
    // picture would be cut to it as well.
    clip.moveTo(0, h - 0.2 * h);
    clip.lineTo(0, 0);
    clip.lineTo(w, 0);
    clip.lineTo(w, h - 0.9 * h);
    clip.closeSubpath();
    painter.setClipPath(clip);
    painter.fillRect(result.rect(), glossGradient(QPointF(0, 0), QPointF(0.3 * w, h)));
    return result;
}

void KWDrawGloss(QPainter &painter, int width, int height)
{
    const double w = width, h = height;
    QPainterPath clip;
    clip.moveTo(0, h - 0.4 * h);
    clip.lineTo(0, 0);
    clip.lineTo(w, 0);
    clip.lineTo(w, h - 0.9 * h);
    // The lower edge is a curve here: at 200 x 100 it bends from (200, 10) towards (80, 0) and
    // ends at (0, 60).
    clip.quadTo(0.4 * w, 0, 0, h - 0.4 * h);
    clip.closeSubpath();
    // The painter belongs to the caller, and setClipPath replaces the clip it had; save and
    // restore give that clip back.
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, w, h), glossGradient(QPointF(0, 0), QPointF(w, h)));
    painter.restore();
}

QSize KWAspectFitSize(float sw, float sh, float bw, float bh)
{
    // Truncates, and turns negative, infinite and NaN values into 0. The cap of 1e9 keeps the
    // conversion within int.
    const auto whole = [](float v) {
        return std::isfinite(v) && v > 0 ? static_cast<int>(std::trunc(qMin(v, 1e9f))) : 0;
    };
    // Written as !(x > 0) because a NaN fails every comparison and would slip past x <= 0.
    if (!(sw > 0) || !(sh > 0) || !(bw > 0) || !(bh > 0) || !std::isfinite(sw) || !std::isfinite(sh))
        return QSize(whole(bw), whole(bh));
    // Positive when the source is wider in shape than the box. 1920 x 1080 in 640 x 480 fills the
    // width and gives 640 x 360; 1080 x 1920 fills the height and gives 270 x 480. Shapes within
    // 0.0001 count as equal and take the whole box, so float rounding cannot cost a pixel.
    const float e = sw / sh - bw / bh;
    float width = bw, height = bh;
    if (e > 0.0001f) {
        width = bw;
        height = bw / sw * sh;
    } else if (e < -0.0001f) {
        width = bh / sh * sw;
        height = bh;
    }
    return QSize(whole(width), whole(height));
}

// ---- Text, numbers and dates ----

QString KWFormatDuration(long long seconds)
{
    // The sign is dropped in unsigned arithmetic, since negating the lowest long long would
    // overflow. Both 3725 and -3725 give "01:02:05", and from 100 hours on the first field simply
    // grows wider.
    const unsigned long long s = seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds)
                                             : static_cast<unsigned long long>(seconds);
    const unsigned long long r = s % 3600;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu", s / 3600, r / 60, r % 60);
    return QString::fromLatin1(buffer);
}

int KWCompareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const qsizetype n = qMax(pa.size(), pb.size());
    // The first differing component decides, compared as a number: "1.10" is newer than "1.9"
    // because 10 > 9, although as text it would sort lower.
    for (qsizetype i = 0; i < n; ++i) {
        const long long va = i < pa.size() ? leadingInteger(pa[i]) : 0;
        const long long vb = i < pb.size() ? leadingInteger(pb[i]) : 0;
        if (va > vb)
            return 1;
        if (va < vb)
            return -1;
    }
    return 0;
}

QDateTime KWDateFromComponents(int year, int month, int day, int hour, int minute, int second)
{
    // A year, month or day of 0 means today's; the time parts have no such default, 0 being a real
    // hour. An impossible date, such as 30 February, leaves the date invalid.
    QDate date = QDate::currentDate();
    date.setDate(year ? year : date.year(), month ? month : date.month(), day ? day : date.day());
    return QDateTime(date, QTime(hour, minute, second));
}

double KWTimeIntervalSinceDate(const QDateTime &date, const QDateTime &reference)
{
    // Positive when `date` is the later one; milliseconds survive as a fraction, so 1500 ms gives
    // 1.5.
    return reference.msecsTo(date) / 1000.0;
}

void KWDateDifference(const QDateTime &fromDate, const QDateTime &toDate, int *years, int *months,
                      int *days, int *hours, int *minutes, int *seconds)
{
    // The moments are put in order so that the loops only step forward; the sign returns at the
    // end, on each part.
    const bool negative = toDate < fromDate;
    const QDateTime from = negative ? toDate : fromDate;
    const QDateTime to = negative ? fromDate : toDate;
    int y = 0, mo = 0, d = 0;
    QDateTime cursor = from;
    // Years, then months, then days: each loop starts where the one before stopped, so the order
    // matters. From 31 January to 1 March 2024 at the same hour, one month reaches 29 February and
    // one day the end, giving 1 month and 1 day.
    while (cursor.addYears(1) <= to) {
        cursor = cursor.addYears(1);
        ++y;
    }
    while (cursor.addMonths(1) <= to) {
        cursor = cursor.addMonths(1);
        ++mo;
    }
    while (cursor.addDays(1) <= to) {
        cursor = cursor.addDays(1);
        ++d;
    }
    const long long rest = cursor.secsTo(to);
    const int sign = negative ? -1 : 1;
    // A null pointer skips that part, but its amount is not carried into the others: asking for
    // days alone leaves out whole months.
    if (years) *years = sign * y;
    if (months) *months = sign * mo;
    if (days) *days = sign * d;
    if (hours) *hours = sign * static_cast<int>(rest / 3600);
    if (minutes) *minutes = sign * static_cast<int>(rest % 3600 / 60);
    if (seconds) *seconds = sign * static_cast<int>(rest % 60);
}

QString KWDataMD5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// ---- System actions and the web ----

int KWSendSystemEvent(unsigned eventIdentifier)
{
    KWPlatformActions &actions = KWPlatformActions::shared();
    // An identifier other than these three does nothing and returns -1, the same answer as a
    // refused request.
    bool ok = false;
    if (eventIdentifier == kKWEventShutDown)
        ok = actions.powerOff();
    else if (eventIdentifier == kKWEventRestart)
        ok = actions.restart();
    else if (eventIdentifier == kKWEventLogOut)
        ok = actions.logOut();
    return ok ? 0 : -1;
}

// These three drop the result; a caller that must know whether the request was accepted uses
// KWSendSystemEvent.
void KWShutDownComputer() { KWSendSystemEvent(kKWEventShutDown); }
void KWRestartComputer() { KWSendSystemEvent(kKWEventRestart); }
void KWLogOutUser() { KWSendSystemEvent(kKWEventLogOut); }

void KWOpenURLInBrowser(const QString &address)
{
    if (address.isNull())
        return;
    QString url = address.trimmed();
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        url.prepend(QLatin1String("http://"));

    const QString language = KWUserDefaults::standardUserDefaults().appleLanguages().value(0);
    // The language follows the tag directly, and only for a language other than "en" that the
    // program itself lists.
    QString query = QStringLiteral("run.") + kKWCampaignTag;
    if (language != QLatin1String("en") && KWApplicationLanguageCodes().contains(language))
        query += language;
    // An https address, or one already carrying "?run.", is left alone. Otherwise the tag joins an
    // existing query with "&" or starts one with "?".
    if (!url.contains(QLatin1String("?run.")) && !url.startsWith(QLatin1String("https://")))
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;

    const QUrl qurl(url, QUrl::StrictMode);
    if (qurl.isValid() && !qurl.host().isEmpty())
        KWPlatformActions::shared().openUrl(qurl);
}

void KWOpenOnlineGuide()
{
    QString address = KWUserDefaults::standardUserDefaults().stringForKey(kKWOnlineGuideURLKey);
    if (address.isEmpty())
        address = kKWOnlineGuideDefaultURL;
    KWOpenURLInBrowser(address);
}
