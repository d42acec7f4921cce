/*
 * Draws one download job as a fixed-layout row and keeps it in step with that job. The constructor
 * builds and places the child widgets; setData() then binds a job, connects its notifier's signals
 * to the row's handlers and schedules a delayed text refresh. From there state and byte signals
 * rewrite the state label, the bar and the buttons, while clicks go out to the list or the
 * platform's file and browser actions. The job is held only weakly, so each handler that needs it
 * locks it first and copes with its absence. The label's colour travels in its "stateColor"
 * property, which setStateText() writes and the counter updates read back.
 */
#include "youtube/KWYoutubeCell.h"

#include "CustomerTable/KWButton.h"
#include "platform/KWImageStore.h"
#include "platform/KWPlatformActions.h"
#include "Utilities/Utilities.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/KWYoutubeWindowImages.h"
#include "youtube/ZQProgressBar.h"
#include "youtube/ZQYoutubeView.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <cmath>

namespace {

constexpr int kRowWidth = 560;
constexpr int kUpdateDelayMs = 100;
// Divides byte counts for display, so the "Mb" figures in the row are units of 1048576 bytes.
constexpr double kMiB = 1048576.0;
constexpr int kTextLeftGap = 20;
constexpr int kIconWidth = 11;
constexpr int kIconHeight = 13;
constexpr int kAfterIconGap = 10;

const QColor kStateBlack(0, 0, 0);
const QColor kStateGreen(0, 140, 0);
const QColor kStateRed(204, 0, 0);

// The byte counter "received/total unit": the total is the selected stream's size, "N/A" when
// the server never told it, and the given bytes (0 or the bar's stand-in) without a stream.
QString byteCounter(double receivedBytes, const std::shared_ptr<KWYoutubeVideoSegment> &segment, double totalBytes,
                    const char *unit)
{
    // Written as a negated comparison so that a size that is not a number also counts as unknown,
    // along with 0 and negative sizes. With a stream of 20971520 bytes and 5242880 received, the
    // result is "5.00/20.00" followed by the unit.
    const QString total = segment && !(segment->videoSize() > 0)
                              ? KWYoutubeVideoSegment::megabytesText(0, 2)
                              : QString::asprintf("%.2f", totalBytes / kMiB);
    return QString::asprintf("%.2f/", receivedBytes / kMiB) + total + QLatin1String(unit);
}

QString resolutionText(int resolution)
{
    // Heights below 1 mean unknown: 720 gives "720P", 0 gives "N/A".
    return resolution < 1 ? QStringLiteral("N/A") : QString::asprintf("%dP", resolution);
}

KWButton *imageButton(const QString &normal, const QString &down, QWidget *parent)
{
    auto *button = new KWButton(KWButton::Tracking::None, parent);
    button->setNormalImage(KWImageStore::shared().imageNamed(normal));
    button->setAlternateImage(KWImageStore::shared().imageNamed(down));
    return button;
}

} // namespace

KWYoutubeCell::KWYoutubeCell(QWidget *parent)
    : QWidget(parent)
{
    // Comes before createCell(), which looks its pictures up by name.
    KWRegisterYoutubeWindowImages();
    // A hidden widget gets its resize event only when it is shown, so this does not run
    // layoutCell() while the child pointers are still null. For the same reason layoutCell() is
    // called explicitly below.
    resize(kRowWidth, kRowHeight);
    createCell();
    layoutCell();
}

KWYoutubeCell::~KWYoutubeCell()
{
    for (const auto &connection : m_observations)
        disconnect(connection);
    // The job may point to another row by now; its link is cleared only if it still leads here, so
    // that a newer row keeps its own.
    if (const auto job = m_data.lock(); job && job->cell() == this)
        job->setCell(nullptr);
}

KWYoutubeCell *KWYoutubeCell::youtubeCell(QWidget *parent)
{
    return new KWYoutubeCell(parent);
}

void KWYoutubeCell::createCell()
{
    // Siblings created later are stacked on top, so the order here matters: black background, then
    // the cover, then the play icon over both. A plain child widget does not fill its background
    // by itself, hence the auto-fill flag with the black palette.
    m_thumbnailBack = new QWidget(this);
    m_thumbnailBack->setAutoFillBackground(true);
    QPalette black = m_thumbnailBack->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_thumbnailBack->setPalette(black);
    m_thumbnail = new KWYoutubeImageView(this);

    // The play icon of the online preview: shown while the pointer is over the row.
    m_playIcon = new KWButton(KWButton::Tracking::None, this);
    m_playIcon->setNormalImage(KWImageStore::shared().imageNamed(QStringLiteral("playIcon.png")));
    m_playIcon->resize(32, 32);
    m_playIcon->hide();
    connect(m_playIcon, &QAbstractButton::clicked, this, &KWYoutubeCell::onPlay);

    QFont small = font();
    small.setPixelSize(11);
    m_URLField = new QLabel(this);
    m_URLField->setFont(small);
    m_URLField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_URLField->setStyleSheet(QStringLiteral("color: rgb(40, 44, 54); background: transparent;"));

    m_infoIcon = new QLabel(this);
    m_infoIcon->setPixmap(QPixmap::fromImage(KWImageStore::shared().imageNamed(QStringLiteral("yt_infoicon.png"))));
    m_infoBox = new QWidget(this);
    m_videoInfo = new QComboBox(m_infoBox);
    m_videoInfo->setFrame(false);
    m_videoInfo->setFont(small);
    // Keeps the size hint from following the longest stream text; layoutCell() fixes the box at
    // 382 x 20 anyway.
    m_videoInfo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The activated signal fires only for a choice made by the user. Clearing, filling and
    // setCurrentIndex() in the rebuild therefore do not call the handler and cannot alter the
    // job's stream selection. Connecting currentIndexChanged instead would break that.
    connect(m_videoInfo, &QComboBox::activated, this, &KWYoutubeCell::onVideoInfoSelectedItemChanged);
    // Created for the row's layout; it does nothing and is never shown.
    m_convert = imageButton(QStringLiteral("yt_convert_nor.png"), QStringLiteral("yt_convert_down.png"), m_infoBox);
    m_convert->setText(tr("Convert"));
    m_convert->setEnabled(false);
    m_convert->hide();

    m_downloadIcon = new QLabel(this);
    m_downloadIcon->setPixmap(
        QPixmap::fromImage(KWImageStore::shared().imageNamed(QStringLiteral("yt_downloadicon.png"))));
    m_progressbar = new ZQProgressBar(this);
    m_stateField = new QLabel(this);
    QFont stateFont = font();
    stateFont.setPixelSize(10);
    m_stateField->setFont(stateFont);
    // Gives the label its first "stateColor", which updateCell() reads back before any state
    // signal has set one.
    setStateText(QString(), kStateBlack);

    m_buttonStrip = new QWidget(this);
    m_skipButton = imageButton(QStringLiteral("yt_skip_nor.png"), QStringLiteral("yt_skip_down.png"), m_buttonStrip);
    m_skipButton->setToolTip(tr("Skip"));
    m_removeButton =
        imageButton(QStringLiteral("yt_remove_nor.png"), QStringLiteral("yt_remove_down.png"), m_buttonStrip);
    m_removeButton->setToolTip(tr("Remove"));
    connect(m_skipButton, &QAbstractButton::clicked, this, [this] { onRemoveORSkiped(kSkipTag); });
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] { onRemoveORSkiped(kRemoveTag); });

    m_menu = new QMenu(tr("Option"), this);
    // The tag stored in each action's data identifies it, both in the triggered handler and in
    // menuAction(), so titles can be translated freely. These tags share the values 888 and 889
    // with the skip and remove tags; the two sets must stay on their separate paths.
    const std::pair<int, QString> items[] = {{kOpenSourceURLTag, tr("Open Source URL")},
                                             {kShowInFinderTag, tr("Show in File Manager")},
                                             {kOpenTag, tr("Open")}};
    for (const auto &[tag, title] : items) {
        QAction *action = m_menu->addAction(title);
        action->setData(tag);
    }
    // This signal arrives before the menu appears, so the enabled items match the job's state at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &KWYoutubeCell::menuWillOpen);
    connect(m_menu, &QMenu::triggered, this, [this](QAction *action) {
        switch (action->data().toInt()) {
        case kOpenSourceURLTag: onOpenYoutubeURL(); break;
        case kShowInFinderTag: onShowInFinder(); break;
        case kOpenTag: onOpenFile(); break;
        default: break;
        }
    });
}

void KWYoutubeCell::layoutCell()
{
    const int h = height();
    // At the standard height of 85 the cover is 81 x 81, the play icon sits centred at (27, 26)
    // and the text column starts at x = 3 + 81 + 20 = 104.
    const int side = h - 4;   // the background's height
    m_thumbnailBack->setGeometry(3, 2, side, side);
    m_thumbnail->setGeometry(3, 2, side, side);
    m_playIcon->move(3 + (side - 32) / 2, 2 + (side - 32) / 2);
    const int textX = 3 + side + kTextLeftGap;
    // Rows are laid out from the bottom up: y values below are distances from the row's bottom.
    const auto top = [h](int bottomY, int itemHeight) { return h - bottomY - itemHeight; };
    // For a height of 85 this is 55, so the address starts at y = 85 - 55 - 14 = 16. The stream
    // line's bottom is then 32, which puts its icon at y = 40.
    const int urlBottom = h - 30;
    m_URLField->setGeometry(textX, top(urlBottom, 14), 405, 14);
    const int infoBottom = urlBottom - 23;
    m_infoIcon->setGeometry(textX, top(infoBottom, kIconHeight), kIconWidth, kIconHeight);
    const int boxX = textX + kIconWidth + kAfterIconGap;
    m_infoBox->setGeometry(boxX, top(infoBottom - 4, 20), 382, 20);
    m_videoInfo->setGeometry(0, 0, 382, 20);
    m_convert->setGeometry(382 - 72, 1, 72, 18);
    m_downloadIcon->setGeometry(textX, top(10, kIconHeight), kIconWidth, kIconHeight);
    m_progressbar->setGeometry(boxX, top(8, 14), 270, 14);
    // Only position and height are set here; the label's width comes from its text in
    // setStateText(). With boxX = 125 the label starts at x = 405, 10 past the bar's end.
    m_stateField->move(boxX + 270 + 10, top(8, 14));
    m_stateField->setFixedHeight(14);
    // Anchored to the right edge, unlike the other items: in a row 560 wide the strip starts at
    // 525 and leaves 6 free. The button positions below are relative to the strip.
    m_buttonStrip->setGeometry(width() - 35, 2, 29, h - 4);
    m_skipButton->setGeometry(0, 10, 29, 29);
    m_removeButton->setGeometry(0, 42, 29, 29);
}

void KWYoutubeCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCell();
}

QString KWYoutubeCell::backgroundImageName() const
{
    return m_isSelected ? QStringLiteral("cell_hi_d_noline.png") : QStringLiteral("cell_nor_d_noline.png");
}

void KWYoutubeCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched to the row less 2 on each side, 556 x 81 at the standard size;
    // smooth scaling applies to that stretch.
    p.drawImage(QRectF(rect()).adjusted(2, 2, -2, -2), KWImageStore::shared().imageNamed(backgroundImageName()));
}

void KWYoutubeCell::setIsSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

void KWYoutubeCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The list hears of the click first and the row marks itself last, so the row ends up
        // highlighted whatever the list does to the selection during the call. Without a list the
        // row still highlights itself.
        if (m_hostTable)
            m_hostTable->youtubeCellSelected(this);
        setIsSelected(true);
    }
    QWidget::mousePressEvent(event);
}

void KWYoutubeCell::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isPointerInside = true;
    const auto job = m_data.lock();
    // Also shown when the row has no job. Moving the pointer on to the icon, a child of the row,
    // does not count as leaving the row, so the icon stays up to be clicked.
    m_playIcon->setVisible(!(job && job->isPlaying()));
}

void KWYoutubeCell::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isPointerInside = false;
    m_playIcon->hide();
}

void KWYoutubeCell::onIsPlayingChanged(bool playing)
{
    // With the pointer outside, the icon is already hidden, and enterEvent() asks the job for its
    // playing flag when the pointer returns.
    if (m_isPointerInside)
        m_playIcon->setVisible(!playing);
}

void KWYoutubeCell::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once instead of waiting in a nested event loop; the choice arrives later
    // through the menu's triggered signal.
    m_menu->popup(event->globalPos());
}

// ---- The job ----

void KWYoutubeCell::setData(const std::shared_ptr<KWYoutubeNode> &job)
{
    // Setting the same job again skips the reconnection, which would otherwise deliver each signal
    // twice, and only rebuilds the pop-up. For a new job the old connections go first, so that
    // signals of the previous job no longer reach this row.
    if (job != m_data.lock()) {
        for (const auto &connection : m_observations)
            disconnect(connection);
        m_observations.clear();
        m_data = job;
        if (job) {
            ZQYoutubeNodeNotifier *notifier = job->notifier();
            m_observations << connect(notifier, &ZQYoutubeNodeNotifier::stateChanged, this,
                                      &KWYoutubeCell::onStateChanged);
            m_observations << connect(notifier, &ZQYoutubeNodeNotifier::downloadSizeChanged, this,
                                      &KWYoutubeCell::onDownloadSizeChanged);
            m_observations << connect(notifier, &ZQYoutubeNodeNotifier::isPlayingChanged, this,
                                      &KWYoutubeCell::onIsPlayingChanged);
        }
        // The row is the timer's context object, so the call is dropped if the row is destroyed
        // first. updateCell() uses whichever job the row holds when the timer fires.
        QTimer::singleShot(kUpdateDelayMs, this, &KWYoutubeCell::updateCell);
    }
    uploadCell_videoSegPopupButton();
}

void KWYoutubeCell::uploadCell_videoSegPopupButton()
{
    // Cleared before the checks, so a missing job or link leaves an empty list rather than the
    // previous job's streams.
    m_videoInfo->clear();
    const auto job = m_data.lock();
    if (!job || !job->youtubeLink())
        return;
    int selected = -1;
    const auto segments = job->youtubeLink()->videosSegments();
    for (int i = 0; i < segments.size(); ++i) {
        const auto &segment = segments[i];
        // A translation must keep the three %s fields in this order, since the arguments are
        // matched by position. The widths pad short values: "mp4" is filled to 4 characters and
        // "720P" to 9. Items are added in stream order, so an item's index is also its stream's
        // index, which the selection handler relies on.
        const QByteArray format = tr("Format:%-4s\tResolution:%-9s\tSize:%s").toUtf8();
        m_videoInfo->addItem(QString::asprintf(
            format.constData(), segment->containerFormat().toUtf8().constData(),
            resolutionText(segment->resolution()).toUtf8().constData(),
            KWYoutubeVideoSegment::megabytesText(segment->videoSize(), 1, "Mb").toUtf8().constData()));
        // The first selected stream wins if several are marked.
        if (segment->isSelected() && selected < 0)
            selected = i;
    }
    // Stays -1 when no stream is selected, which leaves the box without a current item.
    m_videoInfo->setCurrentIndex(selected);
}

void KWYoutubeCell::onVideoInfoSelectedItemChanged(int index)
{
    const auto job = m_data.lock();
    if (!job || !job->youtubeLink())
        return;
    // The list is fetched afresh and may differ from the one the pop-up was filled from, so the
    // index is checked against it.
    const auto segments = job->youtubeLink()->videosSegments();
    if (index < 0 || index >= segments.size())
        return;
    // Setting the flag on every stream, not just the chosen one, leaves exactly one selected. The
    // counter is then refreshed because its total is the selected stream's size.
    for (int i = 0; i < segments.size(); ++i)
        segments[i]->setIsSelected(i == index);
    updateCell();
}

void KWYoutubeCell::updateCell()
{
    const auto job = m_data.lock();
    if (!job)
        return;
    const QString address = job->youtubeLink() ? job->youtubeLink()->sourceURL() : QString();
    m_URLField->setText(address);
    m_URLField->setToolTip(address);
    // A state text shown already (waiting, finished, failed, skipped) stays: the delayed first
    // update must not cover the state of a job that moved on in the meantime.
    const int state = job->state();
    if (state != KWYoutubeNodeStateIdle && state != KWYoutubeNodeStateDownloading)
        return;
    const auto segment = job->selectedSgmt();
    // Without a selected stream the total is 0, giving "0.00/0.00 Mb" before any byte has arrived.
    // The colour is passed through unchanged, as only the text is new.
    setStateText(byteCounter(double(job->downloadSize()), segment, segment ? segment->videoSize() : 0.0, " Mb"),
                 m_stateField->property("stateColor").value<QColor>());
}

void KWYoutubeCell::setStateText(const QString &text, const QColor &color)
{
    // The colour is stored as a property because the style sheet text is awkward to read back. The
    // style sheet takes it as a hex name: the green (0, 140, 0) becomes "#008c00".
    m_stateField->setProperty("stateColor", color);
    m_stateField->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
    m_stateField->setText(text);
    // Fits the width to the new text, which layoutCell() leaves open.
    m_stateField->adjustSize();
    m_stateField->setFixedHeight(14);
}

void KWYoutubeCell::onStateChanged(int state)
{
    const auto job = m_data.lock();
    if (!job)
        return;
    // The text turns black first, then takes the state's look.
    m_stateField->setProperty("stateColor", kStateBlack);
    switch (state) {
    case KWYoutubeNodeStateIdle: {
        const auto segment = job->selectedSgmt();
        setStateText(byteCounter(double(job->downloadSize()), segment, segment ? segment->videoSize() : 0.0, " M"),
                     kStateBlack);
        m_videoInfo->setEnabled(true);
        setSkipButtonEnable(true);
        setRemoveButtonEnable(true);
        break;
    }
    // Buttons and pop-up keep whatever the previous state gave them.
    case KWYoutubeNodeStateWaiting:
        setStateText(tr("Wait for download"), kStateBlack);
        break;
    case KWYoutubeNodeStateDownloading:
        // Keeps the text on show and changes only its colour; the next byte count replaces it with
        // the counter.
        setStateText(m_stateField->text(), kStateBlack);
        // The stream cannot be switched, nor the row removed, while its download runs.
        m_videoInfo->setEnabled(false);
        setRemoveButtonEnable(false);
        break;
    case KWYoutubeNodeStateFinished:
        setStateText(tr("Finished"), kStateGreen);
        m_skipButton->setEnabled(false);
        setRemoveButtonEnable(true);
        break;
    case KWYoutubeNodeStateFailed:
        setStateText(tr("Failed"), kStateRed);
        m_skipButton->setEnabled(false);
        setRemoveButtonEnable(true);
        break;
    // Unlike the finished and failed states, this one opens the stream pop-up again.
    case KWYoutubeNodeStateSkipped:
        setStateText(tr("Skipped"), kStateRed);
        m_videoInfo->setEnabled(true);
        setSkipButtonEnable(false);
        setRemoveButtonEnable(true);
        break;
    default:
        setStateText(QString(), kStateBlack);
        m_videoInfo->setEnabled(true);
        setSkipButtonEnable(true);
        setRemoveButtonEnable(true);
        break;
    }
}

void KWYoutubeCell::onDownloadSizeChanged(qint64 bytes)
{
    const auto job = m_data.lock();
    if (!job)
        return;
    const auto segment = job->selectedSgmt();
    qint64 total = segment ? static_cast<qint64>(segment->videoSize()) : 0;
    if (total <= 0)
        total = bytes * 10 + 1;
    m_progressbar->setDoubleValue(double(bytes) / double(total));
    // Finished, failed and skipped rows keep their state's text.
    const int state = job->state();
    if (state == KWYoutubeNodeStateFinished || state == KWYoutubeNodeStateFailed || state == KWYoutubeNodeStateSkipped)
        return;
    setStateText(byteCounter(double(bytes), segment, double(total), " Mb"),
                 m_stateField->property("stateColor").value<QColor>());
}

void KWYoutubeCell::setSkipButtonEnable(bool enable)
{
    m_skipButton->setEnabled(enable);
    // The picture is swapped along with the enabled flag, so callers that want the disabled look
    // must come through here rather than call setEnabled() on the button.
    m_skipButton->setNormalImage(KWImageStore::shared().imageNamed(enable ? QStringLiteral("yt_skip_nor.png")
                                                                          : QStringLiteral("yt_skip_dis.png")));
}

void KWYoutubeCell::setRemoveButtonEnable(bool enable)
{
    m_removeButton->setEnabled(enable);
    m_removeButton->setNormalImage(KWImageStore::shared().imageNamed(enable ? QStringLiteral("yt_remove_nor.png")
                                                                            : QStringLiteral("yt_remove_dis.png")));
}

// ---- Menu and buttons ----

QAction *KWYoutubeCell::menuAction(int tag) const
{
    for (QAction *action : m_menu->actions()) {
        if (action->data().toInt() == tag)
            return action;
    }
    return nullptr;
}

void KWYoutubeCell::menuWillOpen()
{
    const auto job = m_data.lock();
    const bool finished = job && job->state() == KWYoutubeNodeStateFinished;
    // The result is used without a null check: createCell() must go on adding an action for both
    // of these tags.
    menuAction(kShowInFinderTag)->setEnabled(finished);
    menuAction(kOpenTag)->setEnabled(finished);
}

void KWYoutubeCell::onOpenYoutubeURL()
{
    if (const auto job = m_data.lock(); job && job->youtubeLink())
        KWOpenURLInBrowser(job->youtubeLink()->sourceURL());
}

void KWYoutubeCell::onShowInFinder()
{
    const auto job = m_data.lock();
    // Checked again here because the job can change state between the menu's opening and the
    // choice.
    if (job && job->state() == KWYoutubeNodeStateFinished)
        KWPlatformActions::shared().revealInFileManager(job->outputFile());
}

void KWYoutubeCell::onOpenFile()
{
    const auto job = m_data.lock();
    if (job && job->state() == KWYoutubeNodeStateFinished)
        KWPlatformActions::shared().openPath(job->outputFile());
}

void KWYoutubeCell::onRemoveORSkiped(int tag)
{
    // The pointer to the list is a QPointer and turns null when the list is destroyed; a click
    // then does nothing. The list owns the row, so nothing here uses the row after the list has
    // been called.
    if (!m_hostTable)
        return;
    if (tag == kSkipTag)
        m_hostTable->youtubeCellSkipped(this);
    else if (tag == kRemoveTag)
        m_hostTable->youtubeCellRemove(this);
}

void KWYoutubeCell::onPlay()
{
    if (m_hostTable)
        m_hostTable->youtubeCellPlay(this);
}
