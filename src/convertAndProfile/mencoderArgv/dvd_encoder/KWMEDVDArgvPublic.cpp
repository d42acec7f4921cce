/*
 * Builds the text pieces that the DVD argument builders share. The filter chain is put together in
 * one pass: the title's setting supplies rotation, crop and padding, the node's profile supplies
 * the target aspect and frame size, and the selected video track supplies the source size. A crop
 * replaces the source size before any scaling is worked out. Each fragment before the fixed tail
 * brings its own trailing comma, so an unused one can stay empty without breaking the chain.
 */
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"

#include "Utilities/KWFormat.h"
#include "Utilities/KWLog.h"
#include "Utilities/KWOutputPath.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWCropSpan.h"
#include "convertAndProfile/KWProfileValues.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"

#include <cmath>

namespace {

constexpr char kTail[] = "eq2=1:1:0:1,harddup,fixpts";
constexpr float kSmallestSide = 32;
constexpr int kKeepOriginWidth = 720;
constexpr int kFreeSide = -2;   // the scaler keeps the aspect on this side

// Infinity and NaN become 0, since converting them to int is undefined; 853.33 becomes 853.
int truncated(float value)
{
    return std::isfinite(value) ? static_cast<int>(std::trunc(value)) : 0;
}

// Raised to the next even number; the scaler's -2 stays.
int even(int value)
{
    // The -2 is a marker for the scaler and not a size. An odd side such as 405 becomes 406.
    return value == kFreeSide || value % 2 == 0 ? value : value + 1;
}

QString currentValueOf(const std::shared_ptr<ZQProfileInfoBase> &setting)
{
    return setting ? setting->currentValue() : QString();
}

struct Crop {
    int width, height;   // the picture the crop gives (the scale works on it)
    QString text;        // "crop=W:H:L:T," with even values inside the frame
};

// The crop rectangle of fractions measured from the lower-left corner, in the frame's pixels,
// rounded inwards to even values (the start up, the end down), so that no row or column next
// to the chosen rectangle (the first of a black bar) enters the picture.
Crop cropOf(const KWFloatRect &rect, int frameWidth, int frameHeight)
{
    const float W = static_cast<float>(frameWidth);
    const float H = static_cast<float>(frameHeight);
    const float left = rect.x * W;
    // The rectangle's y counts up from the bottom edge, but the crop filter counts down from the
    // top. With H 480, y 0.25 and height 0.5, the top is 480 - 120 - 240 = 120 and the bottom is
    // 360.
    const float top = H - rect.y * H - rect.height * H;
    const KWCropSpan horizontal = KWInwardCropSpan(left, left + rect.width * W, frameWidth, 2);
    const KWCropSpan vertical = KWInwardCropSpan(top, H - rect.y * H, frameHeight, 2);
    Crop crop;
    crop.width = horizontal.size;
    crop.height = vertical.size;
    crop.text = QStringLiteral("crop=%1:%2:%3:%4,")
                    .arg(horizontal.size)
                    .arg(vertical.size)
                    .arg(horizontal.start)
                    .arg(vertical.start);
    return crop;
}

} // namespace

QString GenDVDRotateFilter(int quarterTurns, int mirror)
{
    static const char *const kPlain[] = {nullptr, "rotate=1,", "flip,mirror,", "rotate=2,"};
    static const char *const kMirrored[] = {"mirror,", "rotate=1,mirror,", "flip,", "rotate=2,mirror,"};
    // The turns index both tables, so this test has to come before the lookup.
    if (quarterTurns < 0 || quarterTurns > 3)
        return QString();
    const char *text = mirror ? kMirrored[quarterTurns] : kPlain[quarterTurns];
    return text ? QString::fromLatin1(text) : QString();
}

QString GenInfoTagValue(const QString &value)
{
    // The value is later placed between double quotation marks, so one inside it would end it
    // early: A"B becomes A_B. A single character counts as too short and is replaced by a space.
    if (value.isNull())
        return QStringLiteral(" ");
    QString cleaned = value;
    cleaned.replace(QLatin1Char('"'), QLatin1Char('_'));
    return cleaned.size() < 2 ? QStringLiteral(" ") : cleaned;
}

QString GenDVDVideoFilter(const KWDVDNode *node, int titleIndex, const KWConvertOptions &options)
{
    const QString deinterlace = options.deinterlace ? QStringLiteral("yadif=0,") : QStringLiteral("pp,");
    const std::shared_ptr<KWDVDTitle> title = node ? node->titleAtIndex(titleIndex) : nullptr;
    const std::shared_ptr<KWDVDTitleSetting> setting = title ? title->setting() : nullptr;
    const std::shared_ptr<KWDVDTVideo> track = title ? title->selectedVideoTrack() : nullptr;
    const std::shared_ptr<KWProfile> profile = node ? node->profile() : nullptr;

    QString rotation;
    if (setting) {
        // The remainder drops whole turns: 450 gives 90, which is one quarter turn. A mirror
        // without rotation also gets through, with 0 turns.
        const int r = setting->appliedRotationAngle() % 360;
        if (r >= 90 || r <= -90 || setting->appliedMirror())
            rotation = GenDVDRotateFilter(r / 90, setting->appliedMirror() ? 1 : 0);
    }

    float w = track ? static_cast<float>(track->videoResolution().width()) : 0;
    float h = track ? static_cast<float>(track->videoResolution().height()) : 0;
    // A missing track leaves both sides at 0 and so ends here too. Rotation is worked out earlier
    // because this short chain still carries it.
    if (!setting || !track || w < kSmallestSide || h < kSmallestSide) {
        KWLog("VideoSize %@, so ignore video filter configure...", KWFormat("{%g, %g}", double(w), double(h)));
        return deinterlace + rotation + QLatin1String(kTail);
    }

    const QString aspectValue = profile ? currentValueOf(profile->videoAspect()) : QString();
    const QString resolutionValue = profile ? currentValueOf(profile->videoResolution()) : QString();
    const QSizeF trackAspect = track->videoAspect();
    const QSizeF targetAspect = KWSizeFromResolutionKeepingOrigin(aspectValue, trackAspect.width(), trackAspect.height());
    const float aw = static_cast<float>(targetAspect.width());
    const float ah = static_cast<float>(targetAspect.height());

    QString crop;
    const bool cropping = setting->cropEnable();
    if (cropping) {
        const Crop rect = cropOf(setting->cropRectPercent(), truncated(w), truncated(h));
        crop = rect.text;
        // From here on the source is the cropped picture, so the fit below uses its size and not
        // the full frame's.
        w = static_cast<float>(rect.width);
        h = static_cast<float>(rect.height);
    }

    const bool keepOriginSize = resolutionValue == kKWKeepOrigin;
    int scaleWidth, scaleHeight, PW = 0, PH = 0;
    // Without a crop, "keep origin" fixes the width at 720 and lets the scaler find the height. PW
    // and PH stay 0 in this case, so the padding below works out its own size.
    if (!cropping && keepOriginSize) {
        scaleWidth = kKeepOriginWidth;
        scaleHeight = kFreeSide;
    } else {
        const QSizeF box = KWSizeFromResolution(resolutionValue, w, h);
        const QSize fitted = KWAspectFitSize(w, h, static_cast<float>(box.width()), static_cast<float>(box.height()));
        PW = truncated(static_cast<float>(box.width()));
        PH = truncated(static_cast<float>(box.height()));
        const int FW = fitted.width(), FH = fitted.height();
        scaleWidth = FW;
        scaleHeight = FH;
        // The fitted size comes from stored pixels, which may not be square. Without a crop, the
        // target aspect therefore picks one side to fix at the box and leaves the other to the
        // scaler.
        if (!cropping && aw > 0 && ah > 0) {
            int cw, ch;
            if (FH == PH) {
                // For a 1280x720 box at 4:3, t is 960, which fits, so the scale is -2:720. For a
                // 640x480 box at 16:9, t is 853, which is too wide, so the width is fixed instead:
                // 640:-2.
                const int t = truncated(static_cast<float>(PH) * aw / ah);
                cw = t > PW ? PW : kFreeSide;
                ch = t > PW ? kFreeSide : PH;
            } else if (FW != PW) {
                cw = FW;
                ch = FH;
            } else {
                const int t = truncated(static_cast<float>(PW) * ah / aw);
                cw = t > PH ? kFreeSide : PW;
                ch = t > PH ? PH : kFreeSide;
            }
            // Checks the side left free against the box, using the target aspect. At 640:-2 and
            // 16:9 the height would be 360, within 480. A candidate that overflows is dropped and
            // the fitted size stays.
            bool accepted;
            if (cw > 0 && ch == kFreeSide)
                accepted = truncated(static_cast<float>(cw) * ah / aw) <= PH;
            else if (cw == kFreeSide && ch > 0)
                accepted = truncated(static_cast<float>(ch) * aw / ah) <= PW;
            else
                accepted = ch <= PH && cw <= PW;
            if (accepted) {
                scaleWidth = cw;
                scaleHeight = ch;
            }
        }
    }

    QString scale = QStringLiteral("scale=%1:%2,").arg(even(scaleWidth)).arg(even(scaleHeight));
    if (setting->autoExpandToProfile()) {
        int expandWidth = PW, expandHeight = PH;
        // PW and PH are still 0 here, so the padded frame is 720 wide with a height taken from the
        // aspect: 16:9 gives 405, written as 406. The test on aw avoids a division by zero.
        if (!cropping && keepOriginSize) {
            expandWidth = kKeepOriginWidth;
            expandHeight = aw > 0 ? truncated(static_cast<float>(kKeepOriginWidth) * ah / aw) : 0;
        }
        scale += QStringLiteral("expand=%1:%2,").arg(even(expandWidth)).arg(even(expandHeight));
    }
    // Deinterlacing comes first because it needs the original line order, which scaling would mix
    // up. Rotation follows the padding, so the scale and expand sizes are those of the picture
    // before it is turned.
    return deinterlace + crop + scale + rotation + QLatin1String(kTail);
}

QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension)
{
    return KWOutputFilePath(folder, name, suffix, extension);
}
