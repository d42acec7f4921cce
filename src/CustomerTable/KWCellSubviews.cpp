/*
 * Builds, lays out and paints the small widgets that a task-list row is put together from.
 * Thumbnails are rendered when a picture is set or the size changes and then kept, so painting
 * only copies them. The thumbnail boxes place their children in placeContent(), which runs on a
 * resize, so the children have no useful geometry before the box has a size. Clicks leave through
 * stored callbacks that are read at the moment of the click, so a row may replace them at any
 * time. The profile column redraws both of its buttons together through one look value.
 */
#include "CustomerTable/KWCellSubviews.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWProgressIndicator.h"
#include "CustomerTable/KWRowImages.h"
#include "Utilities/Utilities.h"

#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>

namespace {

// The result is rich text, so the text is escaped and a "<" in it stays visible. The text is also
// the last argument filled in, so a "%1" inside it is not taken for a placeholder. The alpha is
// written with two decimals, for example 0.50.
QString colouredPart(const QString &text, bool dim)
{
    const QColor colour = dim ? KWTrimmedEndColor() : QColor(Qt::black);
    return QStringLiteral("<span style=\"color:rgba(%1,%2,%3,%4)\">%5</span>")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 2)
        .arg(text.toHtmlEscaped());
}

// Plain text format shows markup literally, so a caller that wants to display rich text must
// change the label's format first. A null text leaves the label unset.
QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(KWCellSmallFont());
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setTextFormat(Qt::PlainText);
    if (!text.isNull())
        label->setText(text);
    // Fits the label to the font and text set above, so it has to come after both. Later text
    // changes do not resize the label.
    label->adjustSize();
    return label;
}

} // namespace

// ---- Rendering and text ----

QImage KWRenderThumbnailEffect(const QImage &image, int width, int height, const QColor &background)
{
    // A painter cannot work on an image without pixels. The null result makes KWEffectImageView
    // paint its grey until a real size arrives.
    if (width <= 0 || height <= 0)
        return QImage();
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(background);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width, h = height;
    if (!image.isNull()) {
        // A 320 x 180 picture in a 160 x 100 box fits as 160 x 90 and is drawn at (0, 5), leaving
        // background strips of 5 above and below.
        const QSize fitted = KWAspectFitSize(image.width(), image.height(), width, height);
        painter.drawImage(QRectF((w - fitted.width()) / 2.0, (h - fitted.height()) / 2.0, fitted.width(),
                                 fitted.height()),
                          image);
    }
    // The upper band, its lower edge from 20 % of the height (left) to 90 % (right), measured
    // from the bottom.
    QPainterPath band;
    // Painter coordinates grow downwards, so the heights are subtracted from h. With h = 100 the
    // band ends at y = 80 on the left and at y = 10 on the right.
    band.moveTo(0, h - 0.2 * h);
    band.lineTo(0, 0);
    band.lineTo(w, 0);
    band.lineTo(w, h - 0.9 * h);
    band.closeSubpath();
    // The clip is set only after the picture is drawn, so it limits the gloss and not the picture.
    painter.setClipPath(band);
    // White fades from alpha 51 (20 %) at the top left corner to nothing at the bottom. Pad spread
    // keeps the end colours beyond the two points.
    QLinearGradient gloss(QPointF(0, 0), QPointF(0.3 * w, h));
    gloss.setColorAt(0, QColor(255, 255, 255, 51));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    gloss.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(0, 0, w, h), gloss);
    return result;
}

QColor KWTrimmedEndColor()
{
    return QColor::fromRgbF(0.75f, 0, 0, 0.5f);
}

// With start 0, end 90 and length 100 the start is black and the end dim red. An end beyond the
// length counts as untrimmed. The dash carries no colour of its own and takes the label's.
QString KWTrimRangeAttributedString(long long start, long long end, long long length)
{
    return colouredPart(KWFormatDuration(start), start >= 1) + QStringLiteral(" - ")
        + colouredPart(KWFormatDuration(end), end < length);
}

// The parent owns the action and is also the context of the connection, so the function is no
// longer called once the parent is gone. An empty function gives an entry that does nothing.
QAction *KWCreateMenuItem(const QString &title, QObject *parent, std::function<void()> action)
{
    auto *item = new QAction(title, parent);
    if (action)
        QObject::connect(item, &QAction::triggered, parent, [action] { action(); });
    return item;
}

void KWSetElidedText(QLabel *label, const QString &text, bool withToolTip)
{
    if (!label)
        return;
    // The cut depends on the label's present width, so the label must have its final size first,
    // and this must be called again after the width changes.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    // The label's own text may be shortened, so the whole text is kept as a property for code that
    // needs it.
    label->setProperty("fullText", text);
    if (withToolTip)
        label->setToolTip(text);
}

// The size is in pixels rather than points, to match the fixed pixel heights of the row's
// controls. The style hint picks another sans serif font if the named family is missing.
QFont KWCellSmallFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// ---- KWEffectImageView ----

KWEffectImageView::KWEffectImageView(QWidget *parent) : QWidget(parent) {}

// Rendering uses the size of this moment. If the view has no size yet the rendering is null, and
// resizeEvent() makes it later from m_source.
void KWEffectImageView::setImage(const QImage &image)
{
    m_source = image;
    m_rendered = image.isNull() ? QImage() : KWRenderThumbnailEffect(image, width(), height());
    update();
}

void KWEffectImageView::resizeEvent(QResizeEvent *)
{
    // The size check avoids rendering again when setImage() has already done so at this size. It
    // always starts from m_source, so repeated resizing does not degrade the picture.
    if (!m_source.isNull() && m_rendered.size() != size())
        m_rendered = KWRenderThumbnailEffect(m_source, width(), height());
}

void KWEffectImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_rendered.isNull())
        painter.fillRect(rect(), QColor(64, 64, 64));
    else
        painter.drawImage(QPoint(0, 0), m_rendered);
}

// ---- KWCellTrackImageView ----

KWCellTrackImageView::KWCellTrackImageView(QWidget *parent) : QWidget(parent)
{
    m_imageView = new KWEffectImageView(this);
    // The spinner is a child of the image view, so it lies above the picture and is positioned in
    // the picture's coordinates.
    m_spinner = new KWProgressIndicator(m_imageView);
    m_spinner->resize(30, 30);
    m_spinner->startAnimation();
}

void KWCellTrackImageView::setImage(const QImage &image)
{
    // A null image also leaves an earlier picture in place. To clear it, use resetImage().
    if (image.isNull())
        return;
    m_imageView->setImage(image);
    m_spinner->stopAnimation();
    m_spinner->hide();
}

void KWCellTrackImageView::resetImage()
{
    // Goes straight to the image view, because this class's setImage() ignores null images.
    m_imageView->setImage(QImage());
    m_spinner->show();
    m_spinner->startAnimation();
}

bool KWCellTrackImageView::isSpinning() const
{
    // isHidden() reports only an explicit hide, so the answer is right even while the row itself
    // is not on screen.
    return m_spinner->isAnimating() && !m_spinner->isHidden();
}

// The button exists only while it is wanted. It starts hidden, and setPlayIconHidden(false) shows
// it; calls to that method before the button exists have no effect. Asking for it twice keeps the
// first button.
void KWCellTrackImageView::setDrawPlayIcon(bool draw)
{
    if (!draw) {
        delete m_playIcon;
        m_playIcon = nullptr;
    } else if (!m_playIcon) {
        m_playIcon = new KWButton(KWButton::Tracking::None, m_imageView);
        m_playIcon->setNormalImage(KWRowImage(QStringLiteral("playIcon.png")));
        m_playIcon->resize(32, 32);
        m_playIcon->setCursor(Qt::PointingHandCursor);
        m_playIcon->hide();
        connect(m_playIcon, &KWButton::clicked, this, [this] {
            if (m_playAction)
                m_playAction();
        });
        // Creating the button causes no resize event, so it is placed here.
        placeContent();
    }
    m_drawPlayIcon = draw;
}

void KWCellTrackImageView::setPlayIconHidden(bool hidden)
{
    if (m_playIcon)
        m_playIcon->setHidden(hidden);
}

bool KWCellTrackImageView::isPlayIconHidden() const
{
    return !m_playIcon || m_playIcon->isHidden();
}

void KWCellTrackImageView::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void KWCellTrackImageView::placeContent()
{
    // The picture at (1, 1) with the box less 15 points in width and 2 in height.
    m_imageView->setGeometry(1, 1, qMax(0, width() - 15), qMax(0, height() - 2));
    // A box of 115 x 62 gives a picture of 100 x 60, with the 30 x 30 spinner at (35, 15) and the
    // 32 x 32 play button at (34, 14).
    const QSize inner = m_imageView->size();
    m_spinner->move((inner.width() - m_spinner->width()) / 2, (inner.height() - m_spinner->height()) / 2);
    if (m_playIcon)
        m_playIcon->move((inner.width() - 32) / 2, (inner.height() - 32) / 2);
}

KWCellPhotoImageView::KWCellPhotoImageView(QWidget *parent) : KWCellTrackImageView(parent) {}

void KWCellPhotoImageView::placeContent()
{
    m_imageView->setGeometry(1, 1, qMax(0, width() - 2), qMax(0, height() - 2));
    const QSize inner = m_imageView->size();
    m_spinner->move((inner.width() - m_spinner->width()) / 2, (inner.height() - m_spinner->height()) / 2);
}

// ---- KWCellProfileImageView ----

namespace {
// Both buttons share one look. The two held values name the button being pressed, while showLook()
// changes the normal image of the other one.
enum ProfileLook { LookRest = 0, LookHover = 1, LookLeftHeld = 2, LookRightHeld = 3 };
}

namespace {

// The settings button's frame starts under the profile button's last 13 pixels.
constexpr int kProfileFrameOverlap = 13;
constexpr int kSettingsButtonWidth = 35;

// The gear on a canvas as wide as the settings button, centred in the part of it that the
// profile button's frame does not cover, so that frame never crosses the gear.
QImage gearBesideTheProfileFrame(const QImage &gear)
{
    if (gear.isNull())
        return gear;
    // The canvas size is in device pixels: at a ratio of 2 it is 70 pixels wide. The gear's height
    // already is in device pixels.
    QImage canvas(qRound(kSettingsButtonWidth * gear.devicePixelRatio()), gear.height(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(gear.devicePixelRatio());
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QSizeF size = gear.deviceIndependentSize();
    const qreal free = kSettingsButtonWidth - kProfileFrameOverlap;
    // Drawn in logical coordinates, since the ratio was set before the painter was opened. Of 35
    // points 22 are free, so a gear 16 wide starts at 13 + 3 = 16.
    painter.drawImage(QPointF(kProfileFrameOverlap + (free - size.width()) / 2, 0), gear);
    return canvas;
}

} // namespace

KWCellProfileImageView::KWCellProfileImageView(QWidget *parent) : QWidget(parent)
{
    resize(80, 60);
    m_setting1 = new KWButton(KWButton::Tracking::None, this);
    // Created second, so it lies above the profile button where the two overlap, from x = 46 to
    // 58.
    m_setting2 = new KWButton(KWButton::Tracking::None, this);
    KWSetFrame(m_setting1, QRectF(1, 1, 58, 58));
    KWSetFrame(m_setting2, QRectF(1 + 58 - kProfileFrameOverlap, 1, kSettingsButtonWidth, 58));
    // The gear images must be loaded before updateDisplayImage(), which ends by showing them.
    m_rightOn = gearBesideTheProfileFrame(KWRowImage(QStringLiteral("setting_icon_on.png")));
    m_rightNor = gearBesideTheProfileFrame(KWRowImage(QStringLiteral("setting_icon_nor.png")));
    updateDisplayImage(QString());
    m_setting1->setMouseDownAction([this](KWButton *) { showLook(LookLeftHeld); });
    m_setting2->setMouseDownAction([this](KWButton *) { showLook(LookRightHeld); });
    connect(m_setting1, &KWButton::clicked, this, [this] {
        // The held look is ended before the callback runs, so the column does not stay in it
        // however long the callback takes.
        showLook(LookHover);
        if (m_chooseAction)
            m_chooseAction();
    });
    connect(m_setting2, &KWButton::clicked, this, [this] {
        showLook(LookHover);
        if (m_editAction)
            m_editAction();
    });
    m_setting1->setToolTip(tr("Output Profile"));
    m_setting2->setToolTip(tr("Edit Profile"));
}

void KWCellProfileImageView::updateDisplayImage(const QString &iconName)
{
    const QString name = iconName.isEmpty() ? QStringLiteral("icon_default") : iconName;
    // The image is tested as well as the name, so an icon that failed to load is tried again. When
    // nothing changes, the current look, such as hover, is kept; a new icon returns to the rest
    // look.
    if (name == m_iconName && !m_leftNor.isNull())
        return;
    m_iconName = name;
    m_leftOn = KWRowImage(name + QStringLiteral("_on.png"));
    m_leftNor = KWRowImage(name + QStringLiteral("_nor.png"));
    showLook(LookRest);
}

// The look selects the normal images, while the alternate images for a pressed button are the same
// in each look. During a press only the neighbour's normal image changes, so that its frame
// matches: frames numbered 2 belong to a held left button, frames numbered 3 to a held right one.
void KWCellProfileImageView::showLook(int look)
{
    // Copes with either image missing: without an icon the frame is shown alone, without a frame
    // the bare icon.
    const auto on = [](const QImage &image, const QString &frame) {
        const QImage background = KWRowImage(frame);
        if (image.isNull())
            return background;
        return background.isNull() ? image : KWCompositeImageCentered(background, image);
    };
    switch (look) {
    case LookRest:
        m_setting1->setNormalImage(m_leftNor);
        m_setting2->setNormalImage(m_rightNor);
        break;
    case LookHover:
        m_setting1->setNormalImage(on(m_leftNor, QStringLiteral("left_frame_state1.png")));
        m_setting2->setNormalImage(on(m_rightNor, QStringLiteral("right_frame_state1.png")));
        break;
    case LookLeftHeld:
        m_setting2->setNormalImage(on(m_rightNor, QStringLiteral("right_frame_state2.png")));
        break;
    case LookRightHeld:
        m_setting1->setNormalImage(on(m_leftNor, QStringLiteral("left_frame_state3.png")));
        break;
    }
    m_setting1->setAlternateImage(on(m_leftOn, QStringLiteral("left_frame_state2.png")));
    m_setting2->setAlternateImage(on(m_rightOn, QStringLiteral("right_frame_state3.png")));
}

void KWCellProfileImageView::mouseEntered()
{
    showLook(LookHover);
}

void KWCellProfileImageView::mouseExited()
{
    showLook(LookRest);
}

// ---- KWCellBackGroundImageView ----

KWCellBackGroundImageView::KWCellBackGroundImageView(QWidget *parent) : QWidget(parent)
{
    // The background covers the row, so mouse events must pass through it to the widget
    // underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KWCellBackGroundImageView::setImage(const QImage &image)
{
    // Copies that share their data have the same key, so setting the same image again costs no
    // repaint. Equal pixels loaded separately count as a different image.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void KWCellBackGroundImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_image);
}

// ---- KWTextField ----

KWTextField::KWTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(KWCellSmallFont());
    // Editing starts with a click or a rename request, never by tabbing through the list.
    setFocusPolicy(Qt::ClickFocus);
    // Its own style sheet rather than its palette: under a window's style sheet (the main window
    // has one) a line edit's panel is painted white whatever its palette says. Transparent at
    // rest, so the row's background shows; white while it has the focus.
    setStyleSheet(QStringLiteral("KWTextField { background: transparent; border: none; color: black; }"
                                 "KWTextField:focus { background: white; }"));
    showEditing(false);
}

void KWTextField::showEditing(bool editing)
{
    // At rest the end of a long name is cut off; while typing the whole text scrolls.
    setCursorPosition(editing ? int(text().size()) : 0);
}

void KWTextField::focusInEvent(QFocusEvent *event)
{
    // The base class handles the focus first, so the cursor position set afterwards is the one
    // that stays.
    QLineEdit::focusInEvent(event);
    showEditing(true);
}

void KWTextField::focusOutEvent(QFocusEvent *event)
{
    // The base class may emit editingFinished here, so a directly connected slot can still change
    // the text before the cursor returns to its start.
    QLineEdit::focusOutEvent(event);
    showEditing(false);
}

// ---- KWTrackPopUp ----

KWTrackPopUp::KWTrackPopUp(QWidget *parent) : KWPopUpButton(parent)
{
    setFont(KWCellSmallFont());
    setFrame(false);
    // The size hint follows a fixed number of characters instead of the longest title, so long
    // track names do not widen the row.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(4);
    setFocusPolicy(Qt::NoFocus);
}

void KWTrackPopUp::wheelEvent(QWheelEvent *event)
{
    // An ignored event travels on to the parent widget, which is how the wheel reaches the list.
    event->ignore();
}

int KWTrackPopUp::tagAt(int index) const
{
    // Tests for validity and not for zero, because 0 is a real tag. An index of -1, as with
    // nothing selected, has no data and gives -1.
    const QVariant tag = itemData(index);
    return tag.isValid() ? tag.toInt() : -1;
}

int KWTrackPopUp::indexOfTag(int tag) const
{
    // Returns the first item with that tag, or -1 if there is none.
    return findData(tag);
}

void KWTrackPopUp::addTaggedItem(const QString &title, int tag)
{
    addItem(title, tag);
}

// ---- Factories ----

QLabel *KWCreateRootCellLabel(const QString &text, QWidget *parent)
{
    return makeLabel(text, parent);
}

QLabel *KWCreateLabelField(const QString &text, QWidget *parent)
{
    return makeLabel(text, parent);
}

QLabel *KWCreateTitleCellLabel(const QString &text, QWidget *parent)
{
    return makeLabel(text, parent);
}

QLabel *KWCreateTrackIconView(const QString &imageName, QWidget *parent)
{
    auto *view = new QLabel(parent);
    view->resize(16, 16);
    view->setAttribute(Qt::WA_TranslucentBackground);
    if (!imageName.isEmpty())
        view->setPixmap(QPixmap::fromImage(KWRowImage(imageName)));
    return view;
}

KWTrackPopUp *KWCreateTrackPopUp(QWidget *parent)
{
    auto *popUp = new KWTrackPopUp(parent);
    popUp->resize(180, 15);
    return popUp;
}

// The box owns the icon and the pop-up, so the pointer handed out lives only as long as the box.
// popUp may be null.
QWidget *KWCreateTitleCellPopUp(KWTrackPopUp **popUp, const QString &imageName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->resize(120, 15);
    QLabel *icon = KWCreateTrackIconView(imageName, box);
    KWSetFrame(icon, QRectF(0, -2, 16, 16));
    auto *menu = new KWTrackPopUp(box);
    KWSetFrame(menu, QRectF(16, 0, 105, 15), kKWViewWidthSizable);
    if (popUp)
        *popUp = menu;
    return box;
}

KWButton *KWCreateRowButton(const QString &imageName, const QString &pressedName, QWidget *parent)
{
    auto *button = new KWButton(KWButton::Tracking::None, parent);
    button->resize(14, 12);
    if (!imageName.isEmpty())
        button->setNormalImage(KWRowImage(imageName));
    if (!pressedName.isEmpty())
        button->setAlternateImage(KWRowImage(pressedName));
    // The button itself takes no keyboard focus, whether by click or by tabbing.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
