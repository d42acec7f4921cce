// The helpers that every file conversion builder shares, the escaping for the filter-graph
// language and the video filter chain. The builder road is in KWAVVideoArgvRoad.cpp.

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"

#include "Utilities/KWLog.h"
#include "Utilities/KWOutputPath.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWCropSpan.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "model/KWFileNode.h"
#include "model/KWLanguageHelpers.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QRectF>
#include <QtCore/QSaveFile>
#include <QtCore/QSizeF>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// ---- Temporary folder ----

std::mutex g_folderMutex;
QString g_temporaryFolder;   // guarded by g_folderMutex
bool g_mergePart = false;    // guarded by g_folderMutex
QHash<QString, double> g_mergePartSeconds;   // guarded by g_folderMutex
QHash<QString, QString> g_mergePartRates;    // guarded by g_folderMutex

// ---- Escaping ----

const QString kOptionSpecials = QStringLiteral("\\':");
const QString kGraphSpecials = QStringLiteral("\\'[],;");

bool isEscapedWhitespace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString backslashBefore(const QString &text, const QString &specials)
{
    if (text.isNull())
        return QString();
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (specials.contains(c) || isEscapedWhitespace(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---- Subtitle copies ----

const QStringList kKnownSubtitleExtensions = {
    QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"), QStringLiteral("vtt"),
    QStringLiteral("sub"), QStringLiteral("smi"), QStringLiteral("sami"), QStringLiteral("lrc"),
};
const QString kDefaultSubtitleExtension = QStringLiteral("srt");
const QString kUTF8 = QStringLiteral("UTF-8");
// Subtitle files are small; anything larger is not a subtitle.
constexpr qint64 kMaxSubtitleFileBytes = 32 * 1024 * 1024;

// Code pages whose text ffmpeg reads as it stands: UTF-8, and ASCII, which is a part of it.
bool isReadAsItStands(const QString &codePage)
{
    return codePage.isEmpty() || codePage.compare(kUTF8, Qt::CaseInsensitive) == 0
        || codePage.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0;
}

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's converter for a code page name (ICU matches names and aliases ignoring case, "-" and
// "_": "WINDOWS-1251", "Shift_JIS", "gb18030", "UTF-16" with its byte-order mark); null when
// ICU has none, with ICU's error name in *error.
Converter openConverter(const QString &codePage, QString *error)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(codePage.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !converter) {
        *error = QString::fromLatin1(u_errorName(status));
        return nullptr;
    }
    return converter;
}

// The bytes read through the converter as UTF-8; nullopt when they are not valid text in its
// code page.
std::optional<QByteArray> icuToUTF8(const QByteArray &bytes, UConverter *converter, QString *error)
{
    UErrorCode status = U_ZERO_ERROR;
    // Stop at the first byte sequence that is not text in this code page.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes.constData(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        status = U_ZERO_ERROR;
    std::vector<UChar> text(static_cast<size_t>(needed) + 1);
    if (U_SUCCESS(status))
        needed = ucnv_toUChars(converter, text.data(), int32_t(text.size()), bytes.constData(), length, &status);
    if (U_FAILURE(status)) {
        *error = QString::fromLatin1(u_errorName(status));
        return std::nullopt;
    }
    return QString::fromUtf16(text.data(), needed).toUtf8();
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// ---- Stream marks ----

template <class Track>
QString streamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed,
                   const QList<std::shared_ptr<Track>> &tracks, int index, int (Track::*streamID)() const,
                   const char *kind)
{
    if (!item || index < 0 || index >= tracks.size() || !tracks.at(index))
        return QString();
    const int id = (tracks.at(index).get()->*streamID)();
    const QString mark = (id >= 0 && KWUsesStreamIDMapping(item) && !options.safeModeEngine)
        ? KWFormat("0:#%d", id)
        : KWFormat("0:%s:%d", kind, index);
    return bracketed ? QLatin1Char('[') + mark + QLatin1Char(']') : mark;
}

// ---- The video filter chain ----

constexpr int kQuarterTurn = 90;
constexpr int kFullTurn = 360;
constexpr int kSizeMultiple = 4;

int ceil4(int value)
{
    const int rest = value % kSizeMultiple;
    return rest == 0 ? value : value + (kSizeMultiple - (rest < 0 ? rest + kSizeMultiple : rest));
}

int truncated(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::trunc(qBound(-1e9f, value, 1e9f)));
}

QString sizeText(const QSizeF &size)
{
    return KWFormat("{%.f, %.f}", size.width(), size.height());
}

// The rotation and mirror stage: whole quarter turns of 1 to 359 degrees. A quarter turn comes
// first and the mirror after it, as the editor's preview and the DVD chain apply them.
QString rotationStage(int angle, bool mirror)
{
    const int quarterTurns = (angle >= 1 && angle < kFullTurn) ? angle / kQuarterTurn : 0;
    const QString flip = QStringLiteral("hflip,");
    switch (quarterTurns) {
    case 1:
        return KWFormat("%@,%@", QStringLiteral("transpose=dir=1"), mirror ? flip : QString());
    case 2:
        return mirror ? KWFormat("%@%@,", QStringLiteral("vflip"), QString())
                      : KWFormat("%@%@,", QStringLiteral("vflip,hflip"), QString());
    case 3:
        return KWFormat("%@,%@", QStringLiteral("transpose=dir=2"), mirror ? flip : QString());
    default:
        return mirror ? flip : QString();
    }
}

// The main chain's stages and the sizes they give.
struct PictureStages {
    QString crop;
    QString scale;
    QString pad;
    QSizeF videoSize;    // V: the track, or the crop
    QSizeF outputSize;   // O: the picture after the main chain
    QRectF picture;      // where the (cropped, scaled, turned) picture lies in O: all of it unless padded
};

// Whether the rotation stage turns the picture by a quarter (90 or 270 degrees).
bool turnsByAQuarter(int angle)
{
    const int quarterTurns = (angle >= 1 && angle < kFullTurn) ? angle / kQuarterTurn : 0;
    return quarterTurns == 1 || quarterTurns == 3;
}

// The aspect of the track's pixels as they are shown (width over height): its display aspect
// over the shape of its frame, both as shown; 1 when the track states no display aspect.
double trackPixelAspect(const KWTVideo &track)
{
    const double trackAspect = track.ah() > 0 ? double(track.aw()) / track.ah() : 0;
    return trackAspect > 0 && track.width() > 0 && track.height() > 0 ? trackAspect * track.height() / track.width()
                                                                      : 1;
}

// Pixels' aspects within this of 1 are square: a display aspect text is rounded ("16:9" for
// 720x406), and the MPEG-2 aspect stage takes the same margin.
constexpr double kSquarePixelMargin = 0.01;
constexpr double kPixelAspectUnit = 10000;

// The scale and pad stages of a part of a merge (KWAVVideoArgvSetMergePart): the picture (V, the
// crop when cropped) is fitted into the frame by its shown shape, which its pixels' aspect (the
// track's display aspect over its stored one) makes, centred between black bars, and the frame's
// pixels are given the aspect that shows the frame at frameAspect (square when 0).
void mergePartStages(PictureStages &stages, const KWTVideo &track, const QSizeF &frame, double frameAspect,
                     bool quarterTurned, bool logged)
{
    const QSizeF v = stages.videoSize;
    double shown = v.width() * trackPixelAspect(track) / v.height();
    if (quarterTurned)
        shown = 1 / shown;
    const int frameWidth = ceil4(int(frame.width())), frameHeight = ceil4(int(frame.height()));
    const double framePixelAspect = frameAspect > 0 ? frameAspect * frameHeight / frameWidth : 1;
    // Stored pixels of the part inside the frame: its shown shape in the frame's pixels.
    constexpr double kUnit = kPixelAspectUnit;
    const QSize fit = KWAspectFitSize(float(shown / framePixelAspect * kUnit), float(kUnit), float(frameWidth),
                                      float(frameHeight));
    const auto even = [](int value, int most) { return std::clamp((value + 1) & ~1, 2, std::max(most & ~1, 2)); };
    const int width = even(fit.width(), frameWidth), height = even(fit.height(), frameHeight);
    if (logged)
        KWLog("Merge part: %@ shown at %.4f in the frame %@ shown at %.4f: %@", sizeText(v), shown,
              sizeText(QSizeF(frameWidth, frameHeight)), framePixelAspect * frameWidth / frameHeight,
              sizeText(QSizeF(width, height)));
    stages.scale = quarterTurned ? KWFormat("scale=%d:%d,", height, width) : KWFormat("scale=%d:%d,", width, height);
    stages.pad = KWFormat("pad=%d:%d:(ow-iw)/2:(oh-ih)/2,setsar=sar=%d/%d:max=%d,", frameWidth, frameHeight,
                          int(std::lround(framePixelAspect * kUnit)), int(kUnit), int(kUnit));
    stages.outputSize = QSizeF(frameWidth, frameHeight);
    const auto offset = [](int outer, int inside) { return std::max((outer - inside) / 2, 0) & ~1; };
    stages.picture = QRectF(offset(frameWidth, width), offset(frameHeight, height), width, height);
}

// The crop, scale and pad stages. expand: pad the fitted picture out to the profile's frame.
// logged: the sizes chosen go to the log (once per chain, not when only the size is asked for).
// quarterTurned: the rotation stage (after the scale, before the pad) swaps the sides, so the
// fit into the profile, the pad and the output size (on which the watermark and the picture
// subtitle are laid out) all use the picture as turned; the scale stage works before the turn.
// frameAspect: the display aspect the output is flagged with (0 for none), which a padded frame
// is shown at. The track's size is the picture as it is shown (as the encoder hands it to the
// chain, turned upright by the rotation in a phone clip's header).
PictureStages pictureStages(const KWNodeSetting &setting, const KWTVideo &track, const QString &resolution,
                            bool expand, bool quarterTurned, double frameAspect, bool logged = true,
                            std::optional<double> mergeFrameAspect = std::nullopt)
{
    PictureStages stages;
    const int width = track.width();
    const int height = track.height();
    stages.videoSize = QSizeF(width, height);
    QSize entering(width, height);   // the picture that enters the scale stage

    if (setting.cropEnable()) {
        const KWFloatRect r = setting.cropRectPercent();
        const float w = float(width), h = float(height);
        const int cropWidth = truncated(r.width * w);
        const int cropHeight = truncated(r.height * h);
        if (cropWidth > 0 && cropHeight > 0) {
            // Rounded inwards to multiples of 4, so that no row or column next to the chosen
            // rectangle (the first of a black bar) enters the picture. The rectangle's y runs
            // up from the bottom, the crop filter's down from the top.
            const float left = r.x * w;
            const float top = h - r.y * h - r.height * h;
            const KWCropSpan horizontal = KWInwardCropSpan(left, left + r.width * w, width, kSizeMultiple);
            const KWCropSpan vertical = KWInwardCropSpan(top, h - r.y * h, height, kSizeMultiple);
            stages.crop = KWFormat("crop=%d:%d:%d:%d,", horizontal.size, vertical.size, horizontal.start,
                                   vertical.start);
            stages.videoSize = QSizeF(horizontal.size, vertical.size);
            entering = QSize(horizontal.size, vertical.size);
        } else if (logged) {
            KWLog("The crop rectangle of %@ is empty; the picture is not cropped.", sizeText(stages.videoSize));
        }
    }

    const QSizeF v = stages.videoSize;
    if (KWIsKeepOrigin(resolution)) {
        // The picture keeps its own size (the crop's, when cropped), brought up to multiples of 4.
        stages.outputSize = v;
        const int roundedWidth = ceil4(int(v.width()));
        const int roundedHeight = ceil4(int(v.height()));
        if (roundedWidth != int(v.width()) || roundedHeight != int(v.height())) {
            const QSizeF rounded(roundedWidth, roundedHeight);
            if (entering != QSize(roundedWidth, roundedHeight))
                stages.scale = KWFormat("scale=%d:%d,", roundedWidth, roundedHeight);
            stages.outputSize = rounded;
            if (logged)
                KWLog("Fore Size Divided by 4: %@", sizeText(rounded));
        }
        if (quarterTurned)
            stages.outputSize = stages.outputSize.transposed();
        stages.picture = QRectF(QPointF(0, 0), stages.outputSize);
        return stages;
    }
    const QSizeF fitted = quarterTurned ? v.transposed() : v;
    const QSizeF profileSize = KWSizeFromResolution(resolution, fitted.width(), fitted.height());
    if (mergeFrameAspect) {
        mergePartStages(stages, track, profileSize, *mergeFrameAspect, quarterTurned, logged);
        return stages;
    }
    // A picture padded out to the frame keeps its shown shape in the frame as the output shows it:
    // its own pixels' aspect, and the frame's (the aspect the output is flagged with, over the
    // frame's shape; square without one), make the picture's width in the frame's pixels.
    const int frameWidth = ceil4(int(profileSize.width())), frameHeight = ceil4(int(profileSize.height()));
    const double framePixelAspect = frameAspect > 0 ? frameAspect * frameHeight / frameWidth : 1;
    const double ownPixelAspect = quarterTurned ? 1 / trackPixelAspect(track) : trackPixelAspect(track);
    double widthInFramePixels = expand ? ownPixelAspect / framePixelAspect : 1;
    if (std::abs(widthInFramePixels - 1) < kSquarePixelMargin)
        widthInFramePixels = 1;
    const QSize fit = KWAspectFitSize(float(fitted.width() * widthInFramePixels), float(fitted.height()),
                                      float(profileSize.width()), float(profileSize.height()));
    if (logged && widthInFramePixels != 1)
        KWLog("videoSize: %@ shown at %.4f, OutputSize: %@ shown at %.4f FitSize: %@", sizeText(fitted),
              fitted.width() * ownPixelAspect / fitted.height(), sizeText(profileSize),
              framePixelAspect * frameWidth / frameHeight, sizeText(QSizeF(fit)));
    else if (logged)
        KWLog("videoSize: %@, OutputSize: %@ FitSize: %@", sizeText(fitted), sizeText(profileSize),
              sizeText(QSizeF(fit)));
    if (quarterTurned)
        stages.scale = KWFormat("scale=%d:%d,", ceil4(fit.height()), ceil4(fit.width()));
    else
        stages.scale = KWFormat("scale=%d:%d,", ceil4(fit.width()), ceil4(fit.height()));
    if (expand) {
        stages.pad = KWFormat("pad=%d:%d:(ow-iw)/2:(oh-ih)/2,", frameWidth, frameHeight);
        // The frame's pixels are given their aspect (the scale stage leaves the picture's own).
        if (widthInFramePixels != 1)
            stages.pad += KWFormat("setsar=sar=%d/%d:max=%d,", int(std::lround(framePixelAspect * kPixelAspectUnit)),
                                   int(kPixelAspectUnit), int(kPixelAspectUnit));
        stages.outputSize = profileSize;
        // The pad centres the scaled picture, at even offsets (the chroma planes' step).
        const int scaledWidth = ceil4(fit.width()), scaledHeight = ceil4(fit.height());
        const auto offset = [](int frame, int inside) { return std::max((frame - inside) / 2, 0) & ~1; };
        stages.picture = QRectF(offset(ceil4(int(profileSize.width())), scaledWidth),
                                offset(ceil4(int(profileSize.height())), scaledHeight), scaledWidth, scaledHeight);
    } else {
        stages.outputSize = QSizeF(fit);
        stages.picture = QRectF(QPointF(0, 0), stages.outputSize);
    }
    return stages;
}

QString mainChain(const QString &joined)
{
    QString chain = joined.trimmed();
    if (chain.endsWith(QLatin1Char(',')) || chain.endsWith(QLatin1Char(';')))
        chain.chop(1);
    return chain;
}

// The burnt-in subtitle stage of the chosen subtitle; null when there is none.
QString subtitleStage(KWFileNode &item, const KWConvertOptions &options, const QSizeF &outputSize,
                      const KWTVideo &track)
{
    const int index = item.setting()->subtitleIndex();
    const std::shared_ptr<KWTSubtitle> subtitle = item.selectedSubtitleTrack();
    if (!subtitle)
        return QString();
    const KWTSubtitle &entry = *subtitle;
    if (typeid(entry) == typeid(KWTExtSubtitle)) {
        const auto &external = static_cast<const KWTExtSubtitle &>(entry);
        KWLog("convert extern subtitle file (%@) with codepage: %@", external.path(), external.codePage());
        const QString stage = GenSubtitlesFilter(external.path(), external.codePage(), track.fps());
        if (stage.isNull())
            KWNoteSubtitleLeftOut(item, external.path());
        return stage;
    }
    if (typeid(entry) != typeid(KWTSubtitle))
        return QString();

    if (entry.isTextformat()) {
        const QString extracted = KWTemporaryFolder::createTemporaryFile(
            kKWExtractedSubtitlePrefix, QStringLiteral(".srt"), KWAVVideoArgvTemporaryFolder());
        if (extracted.isNull()
            || AVEncoderExtractSubFile(QFile::encodeName(item.path()).constData(), index,
                                       QFile::encodeName(extracted).constData())
                != kAVEncoderSucceeded) {
            KWLog("abandone subtitle!!!! buildin subtitle(text based), but we cannot extrat the subtitle from video file");
            KWNoteSubtitleLeftOut(item, QString());
            return QString();
        }
        QString codePage = KWDetectFileCharset(extracted);
        if (codePage.isNull())
            codePage = kUTF8;
        KWLog("convert buildin subtitle(text based: %@)", codePage);
        const QString stage = GenSubtitlesFilter(extracted, codePage);
        if (stage.isNull())
            KWNoteSubtitleLeftOut(item, QString());
        return stage;
    }

    KWLog("convert buildin subtitle(graphic based)");
    const QString mark = GenSubtitleStreamMark(&item, options, true);
    const QString overlay = QStringLiteral("[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h");
    if (outputSize.width() > track.width() && outputSize.height() > track.height())
        return mark + QStringLiteral("lut=u=128:v=128[sub];") + overlay;
    return KWFormat("%@scale=%d:%d,lut=u=128:v=128[sub];", mark, int(outputSize.width()), int(outputSize.height()))
        + overlay;
}

// The watermark stage; null when there is none. The watermark's rectangle is a fraction of the
// picture the output shows (the crop, scaled and turned, without the pad's bars), as the editor
// lays it over that picture; the box is held inside the picture.
QString watermarkStage(const KWFileNode &item, const QRectF &picture)
{
    if (!item.isEnableWatermark())
        return QString();
    const std::shared_ptr<KWNodeSetting> setting = item.setting();
    const KWFloatRect r = setting->watermarkRectPercent();
    const float width = float(picture.width()), height = float(picture.height());
    const float alpha = 1.0f - float(setting->watermarkTransparency()) / 100.0f;
    const QSizeF box(std::min(r.width * width, width), std::min(r.height * height, height));
    const QString picturePath = item.pathOfWatermarkFileAlpha(box, alpha, KWAVVideoArgvTemporaryFolder());
    if (picturePath.isNull())
        return QString();
    const int left = std::clamp(truncated(width * r.x), 0, std::max(int(width) - int(box.width()), 0));
    const int top = std::clamp(truncated(height * (1.0f - r.y - r.height)), 0,
                               std::max(int(height) - int(box.height()), 0));
    return KWFormat("movie=%@[WM];[VB][WM]overlay=%d:%d", KWFilterGraphValue(picturePath), int(picture.x()) + left,
                    int(picture.y()) + top);
}

} // namespace

// ---- Temporary folder ----

QString KWAVVideoArgvTemporaryFolder()
{
    std::lock_guard lock(g_folderMutex);
    return g_temporaryFolder;
}

void KWAVVideoArgvSetTemporaryFolder(const QString &folder)
{
    std::lock_guard lock(g_folderMutex);
    g_temporaryFolder = folder;
    g_mergePartSeconds.clear();
    g_mergePartRates.clear();
}

// ---- Parts of a merge ----

void KWAVVideoArgvSetMergePart(bool part)
{
    std::lock_guard lock(g_folderMutex);
    g_mergePart = part;
}

bool KWAVVideoArgvIsMergePart()
{
    std::lock_guard lock(g_folderMutex);
    return g_mergePart;
}

void KWAVVideoArgvNoteMergePartSeconds(const QString &output, double seconds)
{
    std::lock_guard lock(g_folderMutex);
    g_mergePartSeconds.insert(output, seconds);
}

double KWAVVideoArgvMergePartSeconds(const QString &output)
{
    std::lock_guard lock(g_folderMutex);
    return g_mergePartSeconds.value(output, 0);
}

void KWAVVideoArgvNoteMergePartRate(const QString &output, const QString &rate)
{
    std::lock_guard lock(g_folderMutex);
    g_mergePartRates.insert(output, rate);
}

QString KWAVVideoArgvMergePartRate(const QString &output)
{
    std::lock_guard lock(g_folderMutex);
    return g_mergePartRates.value(output);
}

double KWAspectRatioValue(const QString &aspect)
{
    if (aspect.isEmpty() || KWIsKeepOrigin(aspect))
        return 0;
    const QStringList parts = KWAspectRatioText(aspect, QStringLiteral(":")).split(QLatin1Char(':'));
    bool ok = false, okDenominator = true;
    const double numerator = parts.first().trimmed().toDouble(&ok);
    const double denominator = parts.size() == 2 ? parts.last().trimmed().toDouble(&okDenominator) : 1;
    if (!ok || !okDenominator || parts.size() > 2 || !(numerator > 0) || !(denominator > 0))
        return 0;
    const double value = numerator / denominator;
    return std::isfinite(value) ? value : 0;
}

// ---- Frame shapes ----

namespace {

// MPEG-1's pixel aspects, as the standard lists them: a pixel's height over its width.
constexpr double kMPEG1PixelHeights[] = {1.0000, 0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                         0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
constexpr double kFourThree = 4.0 / 3;
constexpr double kSixteenNine = 16.0 / 9;

// 4:3 or 16:9, whichever is nearer the aspect by ratio (a portrait aspect gets 4:3).
double nearestTelevisionAspect(double aspect)
{
    return std::abs(std::log(aspect / kFourThree)) <= std::abs(std::log(aspect / kSixteenNine)) ? kFourThree
                                                                                                : kSixteenNine;
}

// The pixel aspect (width over height) of MPEG-1's list nearest to the one given, as its encoder
// chooses it.
double nearestMPEG1PixelAspect(double pixelAspect)
{
    double nearest = 1;
    for (const double height : kMPEG1PixelHeights) {
        if (std::abs(1 / height - pixelAspect) < std::abs(nearest - pixelAspect))
            nearest = 1 / height;
    }
    return nearest;
}

} // namespace

double KWStatedFrameAspect(KWFrameShapes shapes, const QSize &frame, double aspect)
{
    if (!(aspect > 0) || frame.width() <= 0 || frame.height() <= 0)
        return aspect;
    const double ownShape = double(frame.width()) / frame.height();
    const bool square = std::abs(aspect / ownShape - 1) < kSquarePixelMargin;
    switch (shapes) {
    case KWFrameShapes::Any:
        return aspect;
    case KWFrameShapes::Television:
        return nearestTelevisionAspect(aspect);
    case KWFrameShapes::TelevisionOrSquare:
        return square ? ownShape : nearestTelevisionAspect(aspect);
    case KWFrameShapes::MPEG1Pixels:
        return nearestMPEG1PixelAspect((square ? ownShape : nearestTelevisionAspect(aspect)) / ownShape) * ownShape;
    case KWFrameShapes::SquarePixels:
        return ownShape;
    }
    return aspect;
}

// ---- Escaping ----

QString KWFilterOptionEscape(const QString &value)
{
    return backslashBefore(value, kOptionSpecials);
}

QString KWFilterGraphEscape(const QString &text)
{
    return backslashBefore(text, kGraphSpecials);
}

QString KWFilterGraphValue(const QString &value)
{
    return KWFilterGraphEscape(KWFilterOptionEscape(value));
}

// ---- Output path ----

QString GenOutputPath(const QString &folder, const QString &name, const QString &suffix)
{
    return KWOutputFilePath(folder, name, QString(), suffix);
}

QString KWArgvOutputDirectory(const KWConvertOptions &options)
{
    return QString::fromUtf8(options.outputDir, qstrnlen(options.outputDir, sizeof options.outputDir));
}

void KWArgvAppendTags(KWArgument *argument, const KWNodeInfo *info)
{
    if (!info)
        return;
    const std::pair<const char *, QString> tags[] = {
        {"title=", info->displayName()}, {"artist=", info->artist()}, {"genre=", info->genre()}};
    for (const auto &[key, value] : tags) {
        if (value.isNull())
            continue;
        KWArgumentAppend(argument, "-metadata");
        KWArgumentAppendText(argument, QLatin1String(key) + value);
    }
}

// ---- Subtitle copies ----

QString KWSubtitleCopyExtension(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return kKnownSubtitleExtensions.contains(extension) ? extension : kDefaultSubtitleExtension;
}

QString ConvertSubtitleToUTF8(const QString &path, QString *codePage)
{
    const QString given = codePage ? *codePage : QString();
    QFile source(path);
    if (!QFileInfo(path).isFile() || !source.open(QIODevice::ReadOnly)) {
        KWLog("can not read srt subtitle file %@: %@", path, source.errorString());
        return QString();
    }
    if (source.size() > kMaxSubtitleFileBytes) {
        KWLog("can not read srt subtitle file %@: %lld bytes is too large for a subtitle", path,
              static_cast<long long>(source.size()));
        return QString();
    }
    const QByteArray bytes = source.readAll();
    const QString target = KWTemporaryFolder::createTemporaryFile(
        kKWSubtitleCopyPrefix, QLatin1Char('.') + KWSubtitleCopyExtension(path), KWAVVideoArgvTemporaryFolder());
    if (target.isNull()) {
        KWLog("Cannot create a subtitle copy in the temporary folder.");
        return QString();
    }

    if (!isReadAsItStands(given)) {
        QString error;
        const Converter converter = openConverter(given, &error);
        if (!converter) {
            // The encoder may still know the code page (the SRT stage names it as charenc).
            KWLog("subtitle file %@: no converter for code page %@ (%@); it is used as it stands", path, given,
                  error);
        } else {
            const std::optional<QByteArray> utf8 = icuToUTF8(bytes, converter.get(), &error);
            if (!utf8) {
                KWLog("can not read srt subtitle file %@ as %@: %@", path, given, error);
                QFile::remove(target);
                return QString();
            }
            if (!writeAtomically(target, *utf8)) {
                KWLog("convert srt file to utf-8 failed: %@", target);
                QFile::remove(target);
                return QString();
            }
            if (codePage)
                *codePage = kUTF8;
            return target;
        }
    }
    if (!writeAtomically(target, bytes)) {
        QFile::remove(target);
        return QString();
    }
    return target;
}

// ---- Subtitles left out ----

void KWNoteSubtitleLeftOut(const KWFileNode &item, const QString &subtitlePath)
{
    const QString itemName = QFileInfo(item.path()).fileName();
    if (subtitlePath.isNull()) {
        KWLog("The chosen subtitle track of %@ cannot be read: it converts without it", item.path());
        KWVideoConverterAddNote(QCoreApplication::translate("KWAVVideoArgv",
                                                            "A subtitle track of \"%1\" could not be read; "
                                                            "it was converted without it.")
                                    .arg(itemName));
        return;
    }
    KWLog("The subtitle file %@ cannot be read: %@ converts without it", subtitlePath, item.path());
    KWVideoConverterAddNote(QCoreApplication::translate("KWAVVideoArgv",
                                                        "The subtitle file \"%1\" could not be read; \"%2\" was "
                                                        "converted without it.")
                                .arg(QFileInfo(subtitlePath).fileName(), itemName));
}

// ---- MicroDVD ----

namespace {

constexpr qint64 kMicroDVDSniffBytes = 64 * 1024;
constexpr int kMicroDVDProbeLines = 3;     // cue lines ffmpeg's content probe wants in a row
constexpr int kMicroDVDRateLineScope = 2;  // lines in which ffmpeg takes a rate line
constexpr float kMicroDVDMinRate = 3;
constexpr float kMicroDVDMaxRate = 100;

QByteArray withoutByteOrderMark(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

bool isBlank(const QByteArray &line)
{
    return line.trimmed().isEmpty();
}

bool isMicroDVDLine(const QByteArray &line)
{
    static const QRegularExpression cue(QStringLiteral("^\\{(\\d+|DEFAULT)\\}\\{\\d*\\}"));
    return cue.match(QString::fromLatin1(line)).hasMatch();
}

// "{0}{0}25" or "{1}{}29.970": a start frame of at most 1 and a rate ffmpeg takes.
bool isMicroDVDRateLine(const QByteArray &line)
{
    static const QRegularExpression rate(QStringLiteral("^\\{(\\d+)\\}\\{\\d*\\}(\\d+(\\.\\d*)?)"));
    const QRegularExpressionMatch match = rate.match(QString::fromLatin1(line));
    if (!match.hasMatch() || match.captured(1).toLongLong() > 1)
        return false;
    const double fps = match.captured(2).toDouble();
    return fps > kMicroDVDMinRate && fps < kMicroDVDMaxRate;
}

QList<QByteArray> nonBlankLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : withoutByteOrderMark(text).split('\n')) {
        if (!isBlank(line))
            lines.append(line);
    }
    return lines;
}

} // namespace

bool KWIsMicroDVDFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.read(kMicroDVDSniffBytes);
    // The last line read may be cut: it counts only when the file ended there.
    if (!file.atEnd())
        text.truncate(text.lastIndexOf('\n') + 1);
    const QList<QByteArray> lines = nonBlankLines(text);
    if (lines.isEmpty())
        return false;
    for (qsizetype i = 0; i < qMin<qsizetype>(lines.size(), kMicroDVDProbeLines); ++i) {
        if (!isMicroDVDLine(lines.at(i)))
            return false;
    }
    return true;
}

QString KWMicroDVDRateText(float fps)
{
    if (!std::isfinite(fps) || !(fps > kMicroDVDMinRate) || !(fps < kMicroDVDMaxRate))
        return QString();
    // snprintf: the point whatever the user's locale.
    return KWFormat("%.3f", double(fps));
}

bool KWMicroDVDPrepareForProbing(const QString &copy, float fps)
{
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly)) {
        KWLog("Cannot read the subtitle copy %@: %@", copy, file.errorString());
        return false;
    }
    QList<QByteArray> lines = nonBlankLines(file.readAll());
    file.close();
    const QString rate = KWMicroDVDRateText(fps);
    bool hasRate = false;
    for (qsizetype i = 0; i < qMin<qsizetype>(lines.size(), kMicroDVDRateLineScope); ++i)
        hasRate = hasRate || isMicroDVDRateLine(lines.at(i));
    if (!hasRate && !rate.isNull())
        lines.prepend("{1}{1}" + rate.toLatin1());
    if (!lines.isEmpty() && lines.size() < kMicroDVDProbeLines)
        lines.insert(1, lines.first());
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    if (!writeAtomically(copy, text)) {
        KWLog("Cannot rewrite the subtitle copy %@", copy);
        return false;
    }
    return true;
}

// ---- Stream marks and filters ----

QString GenVideoStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed)
{
    return item ? streamMark(item, options, bracketed, item->videoTracks(), item->setting()->videoIndex(),
                             &KWTVideo::vid, "v")
                : QString();
}

QString GenAudioStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed)
{
    return item ? streamMark(item, options, bracketed, item->audioTracks(), item->setting()->audioIndex(),
                             &KWTAudio::aid, "a")
                : QString();
}

QString GenSubtitleStreamMark(const KWFileNode *item, const KWConvertOptions &options, bool bracketed)
{
    return item ? streamMark(item, options, bracketed, item->subtitleTracks(), item->setting()->subtitleIndex(),
                             &KWTSubtitle::sid, "s")
                : QString();
}

QString GenVolumeFilter(const KWFileNode *item)
{
    if (!item || item->setting()->appliedVolume() == KWBaseEditSetting::kNeutralVolume)
        return QString();
    return KWFormat("volume=%.2f[audio]", double(item->setting()->appliedVolume()) / 100.0);
}

QString KWSoundChain(const KWFileNode *item, const QStringList &stages)
{
    QString volume = GenVolumeFilter(item);
    if (stages.isEmpty())
        return volume;
    volume.remove(QStringLiteral("[audio]"));
    QStringList chain = stages;
    if (!volume.isEmpty())
        chain.prepend(volume);
    return chain.join(QLatin1Char(','));
}

bool KWSoundStartsLate(const KWFileNode &item)
{
    // Closer starts are the encoders' own priming.
    constexpr double kLateSoundSeconds = 0.005;
    const std::shared_ptr<KWTAudio> sound = item.selectedAudioTrack();
    return item.selectedVideoTrack() && sound && sound->startAfterVideo() > kLateSoundSeconds;
}

QString GenSubtitlesFilter(const QString &path, const QString &codePage, float videoFps)
{
    QString page = codePage;
    const QString copy = ConvertSubtitleToUTF8(path, &page);
    if (copy.isNull())
        return QString();
    // The filter finds the format by content and takes no demuxer options: a MicroDVD copy
    // carries the video's rate and enough lines for the probe.
    if (KWIsMicroDVDFile(copy) && !KWMicroDVDPrepareForProbing(copy, videoFps))
        return QString();
    if (!AVEncoderSubtitleFileIsReadable(QFile::encodeName(copy).constData(), nullptr)) {
        KWLog("The subtitle file %@ cannot be read as a subtitle (copy %@)", path, copy);
        return QString();
    }
    const QString stage = QStringLiteral("[VA]subtitles=filename=") + KWFilterGraphValue(copy);
    if (page.isNull() || page.toUpper() == kUTF8 || QFileInfo(copy).suffix().toUpper() != QLatin1String("SRT"))
        return stage;
    return stage + QStringLiteral(":charenc=") + KWFilterGraphValue(page);
}

// ---- The video filter chain ----

QSize GenVideoOutputSize(const KWFileNode *item, KWExpandToProfile expand)
{
    const std::shared_ptr<KWTVideo> track = item ? item->selectedVideoTrack() : nullptr;
    if (!track)
        return QSize();
    const std::shared_ptr<KWNodeSetting> setting = item->setting();
    const std::shared_ptr<KWProfile> profile = item->profile();
    const std::shared_ptr<ZQVideoResolution> resolutionSetting = profile ? profile->videoResolution() : nullptr;
    const QString resolution = resolutionSetting ? resolutionSetting->currentValue() : QString();
    const bool padded = expand == KWExpandToProfile::Always || setting->autoExpandToProfile();
    return pictureStages(*setting, *track, resolution, padded, turnsByAQuarter(setting->appliedRotationAngle()), 0,
                         false)
        .outputSize.toSize();
}

QString GenVideoFilter(KWFileNode *item, const KWConvertOptions &options, const QString &extraStage,
                       bool burnSubtitles, KWExpandToProfile expand, double frameAspect)
{
    if (!item)
        return QString();
    const std::shared_ptr<KWTVideo> track = item->selectedVideoTrack();
    if (!track)
        return QString();
    const std::shared_ptr<KWNodeSetting> setting = item->setting();
    const std::shared_ptr<KWProfile> profile = item->profile();
    const std::shared_ptr<ZQVideoResolution> resolutionSetting = profile ? profile->videoResolution() : nullptr;
    const QString resolution = resolutionSetting ? resolutionSetting->currentValue() : QString();

    const bool padded = expand == KWExpandToProfile::Always || setting->autoExpandToProfile();
    // A part of a merge is shown in the group's frame at the aspect the output is flagged with
    // (the group's, as the output's stream can state it).
    std::optional<double> mergeFrameAspect;
    if (KWAVVideoArgvIsMergePart() && !KWIsKeepOrigin(resolution) && !resolution.isEmpty())
        mergeFrameAspect = frameAspect;
    const PictureStages stages = pictureStages(*setting, *track, resolution, padded,
                                               turnsByAQuarter(setting->appliedRotationAngle()), frameAspect, true,
                                               mergeFrameAspect);
    const QString deinterlace = options.deinterlace ? QStringLiteral("yadif=0,") : QString();
    const QString rotation = rotationStage(setting->appliedRotationAngle(), setting->appliedMirror());
    const QString main = mainChain(deinterlace + stages.crop + stages.scale + rotation + stages.pad);

    const QString subtitle = (burnSubtitles && setting->subtitleIndex() >= 0)
        ? subtitleStage(*item, options, stages.outputSize, *track)
        : QString();
    const QString watermark = watermarkStage(*item, stages.picture);
    const bool hasExtra = !extraStage.isEmpty();
    if (main.isEmpty() && subtitle.isNull() && watermark.isNull() && !hasExtra)
        return QString();

    const QString head = main.isEmpty() ? QStringLiteral("null") : main;
    const QString end = hasExtra ? QStringLiteral("[VDAPD]") : QString::fromLatin1(kKWVideoFilterOutputLabel);
    QString chain;
    if (!subtitle.isNull() && !watermark.isNull())
        chain = head + QStringLiteral("[VA];") + subtitle + QStringLiteral("[VB];") + watermark + end;
    else if (!subtitle.isNull())
        chain = head + QStringLiteral("[VA];") + subtitle + end;
    else if (!watermark.isNull())
        chain = head + QStringLiteral("[VB];") + watermark + end;
    else
        chain = head + end;
    if (hasExtra)
        chain += QStringLiteral(";[VDAPD]") + extraStage + QString::fromLatin1(kKWVideoFilterOutputLabel);
    return GenVideoStreamMark(item, options, true) + chain;
}
