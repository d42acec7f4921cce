/*
 * Runs the sheet where the user enters a page address, has it analysed and picks one of the video
 * streams found. invvokeAnalysis gives the parsing to a worker thread, which posts its result to
 * finishedAnalysis on the controller's thread; applyResult then fills the table, marks the best
 * stream and requests the cover. m_currentAnalysis and m_coverRequest name the work whose answer
 * still counts. The choice is kept both in m_indexOfSelect and as a flag in the shared segments,
 * and the two must change together. After OK, a signal tells the caller to read the result with
 * needDownloadNodeAndCover.
 */
#include "youtube/KWYoutubeParseController.h"

#include "CustomerTable/KWProgressIndicator.h"
#include "platform/KWBundle.h"
#include "platform/KWHTTPClient.h"
#include "platform/KWImageStore.h"
#include "Utilities/KWLog.h"
#include "youtube/KWYoutubeParser.h"

#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <mutex>

namespace {

constexpr int kCoverWidth = 160;
constexpr int kCoverHeight = 120;
// Analysis threads: the one running and one that a cancel is ending (it stops between requests).
// Further analyses wait for a thread instead of adding one.
constexpr int kAnalysisThreads = 2;

// Separate from the global pool, so slow pages do not take threads from other work. The limit is
// set once, before the first caller gets the pool.
QThreadPool &analysisPool()
{
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(kAnalysisThreads); });
    return pool;
}

// Guards the path below, which is read on the GUI thread and can be read on an analysis thread
// too.
std::mutex g_dylibPathMutex;
QString g_dylibPathForTesting;

QImage drawDefaultCover()
{
    QImage image(kCoverWidth, kCoverHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x5a, 0x5a, 0x5a), 2));
    // The two-pixel pen is centred on the rectangle's edge, so the inset of 1 keeps the whole line
    // inside the image.
    painter.drawRect(QRectF(1, 1, kCoverWidth - 2, kCoverHeight - 2));
    const QPointF centre(kCoverWidth / 2.0, kCoverHeight / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x44, 0x44, 0x44));
    painter.drawEllipse(centre, 28, 28);
    QPainterPath triangle;
    // The corners lie at x 71, 71 and 95, which puts the centre of gravity at 79, close to the
    // circle's centre at 80. Centring the triangle by its width would make it look shifted to the
    // left.
    triangle.moveTo(centre + QPointF(-9, -14));
    triangle.lineTo(centre + QPointF(15, 0));
    triangle.lineTo(centre + QPointF(-9, 14));
    triangle.closeSubpath();
    painter.setBrush(QColor(0xd8, 0xd8, 0xd8));
    painter.drawPath(triangle);
    return image;
}

QImage defaultCover()
{
    static std::once_flag once;
    // The drawing function is registered once, under the name by which the next line asks for the
    // picture.
    std::call_once(once, [] { KWImageStore::shared().registerImage(kKWDefaultYoutubeCoverImage, drawDefaultCover); });
    return KWImageStore::shared().imageNamed(kKWDefaultYoutubeCoverImage);
}

} // namespace

// One analysis request. The thread reports through the controller only while the analysis has
// not been cancelled; cancelling and reporting are serialised by the mutex, so a report is
// never posted to a controller that has gone. The plug-in reads cancelFlag between requests.
struct KWYoutubeParseController::Analysis {
    std::mutex mutex;
    bool cancelled = false;
    // A plain integer beside cancelled, because the parser is handed its address and reads it
    // without taking the mutex; hence the atomic store in cancel.
    int32_t cancelFlag = 0;
    // Not owned. The worker may use it only while it holds the mutex and cancelled is false.
    KWYoutubeParseController *target = nullptr;

    void cancel()
    {
        // Waits for a worker that is just posting its result. Once this returns, the worker posts
        // nothing more.
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        __atomic_store_n(&cancelFlag, 1, __ATOMIC_RELEASE);
    }
    bool isCancelled()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
};

KWYoutubeParseController::KWYoutubeParseController(QObject *parent) : QObject(parent)
{
    buildPanel();
}

KWYoutubeParseController::~KWYoutubeParseController()
{
    // After this no worker uses the controller any more, and a result already queued for it is
    // discarded by Qt when the object goes.
    cancelAnalysis();
    cancelCover();
    delete m_panel;
}

void KWYoutubeParseController::buildPanel()
{
    m_panel = new QDialog;
    m_panel->setObjectName(QStringLiteral("KWYoutubeParseView"));
    m_panel->setWindowTitle(tr("Add Video URL"));
    m_panel->setWindowModality(Qt::WindowModal);

    auto *prompt = new QLabel(tr("Enter or paste the address of a video page:"), m_panel);
    m_youtubeURLAddress = new QLineEdit(m_panel);
    m_youtubeURLAddress->setPlaceholderText(QStringLiteral("https://"));
    m_pasteButton = new QPushButton(tr("Paste"), m_panel);
    m_analyzeButton = new QPushButton(tr("Analyze"), m_panel);
    m_progressIndicator = new KWProgressIndicator(m_panel);
    m_progressIndicator->setFixedSize(20, 20);
    m_progressIndicator->hide();

    m_imageView = new QLabel(m_panel);
    m_imageView->setFixedSize(kCoverWidth, kCoverHeight);
    m_imageView->setAlignment(Qt::AlignCenter);

    // The first column has no heading; it shows the check mark of the chosen stream.
    m_videoList = new QTableWidget(0, 5, m_panel);
    m_videoList->setHorizontalHeaderLabels({QString(), tr("Resolution"), tr("Size"), tr("Codec"), tr("Format")});
    m_videoList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_videoList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_videoList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_videoList->verticalHeader()->hide();
    m_videoList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_videoList->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_videoList->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_videoList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_videoList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_videoList->setColumnWidth(0, 28);
    m_videoList->setShowGrid(false);
    m_videoList->setMinimumSize(360, kCoverHeight);
    m_noticeField = new QLabel(m_panel);
    m_noticeField->setObjectName(QStringLiteral("noticeField"));
    m_noticeField->hide();

    m_cancelButton = new QPushButton(tr("Cancel"), m_panel);
    m_okButton = new QPushButton(tr("OK"), m_panel);
    // Return in the address field analyses; only a click accepts.
    for (QPushButton *button : {m_pasteButton, m_cancelButton, m_okButton})
        button->setAutoDefault(false);
    // Makes Return in the address field press this button.
    m_analyzeButton->setDefault(true);

    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_youtubeURLAddress, 1);
    addressRow->addWidget(m_progressIndicator);
    addressRow->addWidget(m_pasteButton);
    addressRow->addWidget(m_analyzeButton);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(m_imageView, 0, Qt::AlignTop);
    resultRow->addWidget(m_videoList, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(m_panel);
    layout->addWidget(prompt);
    layout->addLayout(addressRow);
    layout->addLayout(resultRow, 1);
    layout->addWidget(m_noticeField);
    layout->addLayout(buttonRow);
    m_panel->resize(600, 260);

    connect(m_youtubeURLAddress, &QLineEdit::textChanged, this, &KWYoutubeParseController::textDidChange);
    connect(m_pasteButton, &QPushButton::clicked, this, &KWYoutubeParseController::userWantPasteURL);
    connect(m_analyzeButton, &QPushButton::clicked, this, &KWYoutubeParseController::userWantAnalyzeURL);
    connect(m_okButton, &QPushButton::clicked, this, &KWYoutubeParseController::onOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &KWYoutubeParseController::onCancel);
    // onCancel closes a visible panel with Rejected, which brings the signal back here. By then
    // applyResult has cleared both conditions, so it does not run a second time.
    connect(m_panel, &QDialog::rejected, this, [this] {
        // Escape or the window's close button: the same as Cancel.
        if (m_isInAnalyzingURL || m_currentLinkNode)
            onCancel();
    });
    connect(m_videoList, &QTableWidget::itemSelectionChanged, this, &KWYoutubeParseController::tableViewSelectionDidChange);

    // The buttons follow the sheet's state.
    connect(this, &KWYoutubeParseController::isURLAddressRightChanged, m_analyzeButton, &QWidget::setEnabled);
    connect(this, &KWYoutubeParseController::isReady2ClickOKChanged, m_okButton, &QWidget::setEnabled);
    // No signal has been emitted yet, so the buttons get their starting state directly.
    m_analyzeButton->setEnabled(false);
    m_okButton->setEnabled(false);
}

// ---- Opening and closing ----

void KWYoutubeParseController::displayPanelWithWindow(QWidget *window)
{
    // Everything left from the last time the sheet was open is dropped first, so that no late
    // result or cover shows up in the new session.
    cancelAnalysis();
    cancelCover();
    setIsInAnalyzingURL(false);
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    setIsReady2ClickOK(false);
    setIsURLAddressRight(false);
    // Must come before reloadTable, which builds its rows from this link and so empties the table
    // here.
    m_currentLinkNode.reset();
    m_indexOfSelect = 0;
    reloadTable();
    m_youtubeURLAddress->clear();
    m_noticeField->hide();
    m_coverImage = QImage();
    showCover(defaultCover());

    // The flags are passed along because setParent without them would clear the window type and
    // embed the panel in the window as an ordinary child.
    if (window && m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(Qt::WindowModal);
    // Returns at once; the outcome arrives through the button handlers and the rejected signal.
    m_panel->open();
    m_youtubeURLAddress->setFocus();
}

QVariantMap KWYoutubeParseController::needDownloadNodeAndCover() const
{
    QVariantMap result;
    // The map shares the link with the controller instead of copying it, and holds a null pointer
    // when there is no result.
    result.insert(kKWYoutubeParseLinkNodeKey, QVariant::fromValue(m_currentLinkNode));
    // m_coverImage stays null until a cover has been loaded, so a result accepted before that
    // carries the default picture.
    result.insert(kKWYoutubeParseCoverKey, m_coverImage.isNull() ? defaultCover() : m_coverImage);
    return result;
}

void KWYoutubeParseController::onOK()
{
    // A later analysis must not replace the accepted result before the caller reads it.
    cancelAnalysis();
    setIsInAnalyzingURL(false);
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    m_panel->done(QDialog::Accepted);
    // The listener is told after a delay, when the panel is already closed. With the controller as
    // context, the call is dropped if the controller is deleted first.
    QTimer::singleShot(kEndChooseDelayMs, this, &KWYoutubeParseController::endChoose);
}

void KWYoutubeParseController::endChoose()
{
    Q_EMIT userHaveChoosedWhatHeWant();
}

void KWYoutubeParseController::onCancel()
{
    cancelAnalysis();
    cancelCover();
    // Empties the sheet before it closes, so the rejected handler finds nothing left to cancel.
    applyResult(nullptr);
    if (m_panel && m_panel->isVisible())
        m_panel->done(QDialog::Rejected);
}

// ---- The address ----

bool KWYoutubeParseController::isURLInvalied(const QString &address)
{
    if (address.isNull())
        return false;
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        return false;
    // The plug-in reads video pages of any site: any web address with a host will do.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

void KWYoutubeParseController::textDidChange(const QString &text)
{
    setIsURLAddressRight(isURLInvalied(text));
}

void KWYoutubeParseController::userWantPasteURL()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // Unusable clipboard text leaves the field as it was.
    if (!isURLInvalied(text))
        return;
    m_youtubeURLAddress->setText(text);
    // setText emits no change when the field already holds this text, so the flag is set here as
    // well.
    setIsURLAddressRight(true);
    invvokeAnalysis(text);
}

void KWYoutubeParseController::userWantAnalyzeURL()
{
    const QString text = m_youtubeURLAddress->text();
    if (isURLInvalied(text))
        invvokeAnalysis(text);
}

// ---- The analysis ----

void KWYoutubeParseController::invvokeAnalysis(const QString &address)
{
    setIsInAnalyzingURL(true);
    m_noticeField->hide();
    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
    // Ends the previous analysis before the new one takes its place, so at most one result can
    // still be accepted.
    cancelAnalysis();

    // Shared by the controller and the worker, so the mutex and the flag outlive whichever lets go
    // first.
    auto analysis = std::make_shared<Analysis>();
    analysis->target = this;
    m_currentAnalysis = analysis;
    const QString dylibPath = youtubeParseDylibPath(true);
    analysisPool().start([analysis, address, dylibPath] {
        // The task may have waited for a free thread and been cancelled meanwhile; it then ends
        // without a request.
        if (analysis->isCancelled())
            return;
        KWLog("will begin youtube website parse with URL: %@", address);
        bool tryAgain = false;
        KWYoutubePageFailure failure;
        auto link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(address, dylibPath, &tryAgain,
                                                                               &analysis->cancelFlag, &failure);
        if (!link && tryAgain && !analysis->isCancelled()) {
            KWLog("Parse failed, try again");
            if (downloadLatestYoutubeParseLib(youtubeParseLibUpdateAddress()) && isReplacementLibraryVerified())
                link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(address, youtubeParseDylibPath(false),
                                                                                  &tryAgain, &analysis->cancelFlag,
                                                                                  &failure);
        }
        // Held until the result has been posted. Releasing it after the test would let the
        // controller be destroyed between the test and the use of target.
        std::lock_guard<std::mutex> lock(analysis->mutex);
        if (analysis->cancelled)
            return;
        if (!link) {
            KWLog("Warning: Parse youtube website failed");
            if (failure.reason != KW_ONLINE_VIDEO_FAILURE_NONE)
                KWLog("the page could not be read (reason %d, HTTP status %d)", int(failure.reason),
                      int(failure.httpStatus));
        }
        KWLog("will finish youtube website parse with URL: %@", address);
        KWYoutubeParseController *target = analysis->target;
        // Queued, because the widgets may only be touched on the controller's thread.
        QMetaObject::invokeMethod(
            target,
            [target, analysis, link, failure, address] { target->finishedAnalysis(analysis, link, failure, address); },
            Qt::QueuedConnection);
    });
}

void KWYoutubeParseController::cancelAnalysis()
{
    // Marks the analysis and does not wait for its thread to finish; the worker keeps its own
    // reference.
    if (m_currentAnalysis)
        m_currentAnalysis->cancel();
    m_currentAnalysis.reset();
}

QString KWYoutubeParseController::noticeForFailure(const KWYoutubePageFailure &failure, const QString &address)
{
    switch (failure.reason) {
    case KW_ONLINE_VIDEO_FAILURE_NOT_FOUND:
        return tr("The page could not be read: it was not found (HTTP %1).").arg(failure.httpStatus);
    case KW_ONLINE_VIDEO_FAILURE_NO_ANSWER:
        return tr("The page could not be read: the server did not answer.");
    case KW_ONLINE_VIDEO_FAILURE_NO_HOST:
        return tr("The page could not be read: the server %1 was not found.").arg(QUrl(address).host());
    case KW_ONLINE_VIDEO_FAILURE_HTTP_ERROR:
        return tr("The page could not be read: the server answered with error %1.").arg(failure.httpStatus);
    case KW_ONLINE_VIDEO_FAILURE_TOO_LARGE:
        return tr("The page could not be read: it is too large.");
    case KW_ONLINE_VIDEO_FAILURE_OTHER:
        return tr("The page could not be read.");
    // Reached when no failure reason was recorded, which is shown as a page without a video.
    default:
        return tr("No video was found on this page.");
    }
}

void KWYoutubeParseController::finishedAnalysis(const std::shared_ptr<Analysis> &analysis,
                                                std::shared_ptr<KWYoutubeLinkNode> link,
                                                const KWYoutubePageFailure &failure, const QString &address)
{
    // A result queued before its analysis was replaced or cancelled is dropped.
    if (analysis != m_currentAnalysis || analysis->isCancelled())
        return;
    // Dropped before applyResult, whose cancelAnalysis would otherwise mark this finished analysis
    // as cancelled.
    m_currentAnalysis.reset();
    // Taken before the move, after which link is null in either case.
    const bool pageRead = link != nullptr;
    applyResult(std::move(link));
    // Nothing to download: say whether the page could not be read, and why, or had no video.
    if (!m_isReady2ClickOK) {
        m_noticeField->setText(pageRead ? tr("No video was found on this page.")
                                        : noticeForFailure(failure, address));
        m_noticeField->show();
    }
}

void KWYoutubeParseController::applyResult(std::shared_ptr<KWYoutubeLinkNode> link)
{
    // A null link clears the sheet, so cancelling and a failed analysis use the same path as a
    // good result.
    m_currentLinkNode = std::move(link);
    cancelAnalysis();
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    // Stops the cover of the previous link, which could otherwise arrive and be shown for this
    // one.
    cancelCover();
    m_coverImage = QImage();
    showCover(defaultCover());
    if (m_currentLinkNode && !m_currentLinkNode->videosSegments().isEmpty()) {
        const auto segments = m_currentLinkNode->videosSegments();
        // The index is used below without a range test, so it must lie within the list, which is
        // not empty here.
        m_indexOfSelect = KWYoutubeParser::foundBestOneForApplePlatform(segments);
        // The list is a copy but its segments are shared with the link, so the flags reach the
        // download job. Clearing them first leaves exactly one selected, the one selectedSgmt
        // finds.
        for (const auto &segment : segments)
            segment->setIsSelected(false);
        segments[m_indexOfSelect]->setIsSelected(true);
        reloadTable();
        setIsReady2ClickOK(true);
        // Without covers this passes an empty address, and the default picture stays.
        loadVideoCover(m_currentLinkNode->covers().value(0));
    } else {
        m_indexOfSelect = 0;
        reloadTable();
        setIsReady2ClickOK(false);
    }
    // Signalled last, when the link, the table and the OK state already agree.
    setIsInAnalyzingURL(false);
    Q_EMIT currentLinkNodeChanged();
}

// ---- The cover ----

void KWYoutubeParseController::loadVideoCover(const QString &address)
{
    if (address.isEmpty())
        return;
    auto *request = new KWHTTPRequest(address, this);
    m_coverRequest = request;
    connect(request, &KWHTTPRequest::finished, this, [this, request] {
        // An answer from a request that is no longer the current one is ignored, but its object is
        // still deleted.
        if (m_coverRequest == request)
            videoCoverLoaded(request->responseData());
        request->deleteLater();
    });
    connect(request, &KWHTTPRequest::failed, this, [request] {
        KWLog("cover download failed: %@", request->errorString());
        request->deleteLater();
    });
    request->start();
}

void KWYoutubeParseController::cancelCover()
{
    if (m_coverRequest) {
        m_coverRequest->cancel();
        m_coverRequest->deleteLater();
    }
    m_coverRequest = nullptr;
}

void KWYoutubeParseController::videoCoverLoaded(const QByteArray &bytes)
{
    m_coverRequest = nullptr;
    const QImage image = QImage::fromData(bytes);
    // Bytes that are not a readable image leave the default cover in place.
    if (image.isNull())
        return;
    m_coverImage = image;
    showCover(image);
    Q_EMIT coverLoaded();
}

void KWYoutubeParseController::showCover(const QImage &image)
{
    // The proportions are kept: a 640x360 picture becomes 160x90, and the label centres it.
    m_imageView->setPixmap(QPixmap::fromImage(
        image.scaled(m_imageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- The table ----

void KWYoutubeParseController::reloadTable()
{
    // Clearing the rows and selecting one both emit itemSelectionChanged; the flag makes
    // tableViewSelectionDidChange ignore these.
    m_reloading = true;
    const auto segments = m_currentLinkNode ? m_currentLinkNode->videosSegments()
                                            : QList<std::shared_ptr<KWYoutubeVideoSegment>>();
    m_videoList->clearContents();
    m_videoList->setRowCount(int(segments.size()));
    for (int row = 0; row < segments.size(); ++row) {
        const auto &segment = segments[row];
        auto *check = new QTableWidgetItem;
        // Without the user-checkable flag a click on the box selects the row and leaves the mark
        // alone, so the mark follows the segment's flag.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(segment->isSelected() ? Qt::Checked : Qt::Unchecked);
        m_videoList->setItem(row, 0, check);
        // A height of 720 is shown as "720P", and 0 as "N/A".
        const QString resolution = segment->resolution() < 1 ? QStringLiteral("N/A")
                                                             : QStringLiteral("%1P").arg(segment->resolution());
        const QString size = KWYoutubeVideoSegment::megabytesText(segment->videoSize(), 2, " M");
        const QStringList texts = {resolution, size, segment->videoFormat(), segment->containerFormat()};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_videoList->setItem(row, column + 1, item);
        }
        m_videoList->setRowHeight(row, kRowHeight);
    }
    // With an empty list the index is 0 and fails this test, so no row is selected.
    if (m_indexOfSelect < segments.size())
        m_videoList->selectRow(m_indexOfSelect);
    m_reloading = false;
}

void KWYoutubeParseController::tableViewSelectionDidChange()
{
    if (m_reloading || !m_currentLinkNode)
        return;
    const auto segments = m_currentLinkNode->videosSegments();
    const QList<QTableWidgetSelectionRange> ranges = m_videoList->selectedRanges();
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    if (row < 0 || row >= segments.size()) {
        // The choice can be changed but never cleared.
        m_reloading = true;
        if (m_indexOfSelect < segments.size())
            m_videoList->selectRow(m_indexOfSelect);
        m_reloading = false;
        return;
    }
    // Stops a repeated signal for the same row from rebuilding the table.
    if (row == m_indexOfSelect)
        return;
    // Moves the flag from the old segment to the new one, so one stays selected; the table is then
    // rebuilt to move the check mark.
    if (m_indexOfSelect < segments.size())
        segments[m_indexOfSelect]->setIsSelected(false);
    segments[row]->setIsSelected(true);
    m_indexOfSelect = row;
    reloadTable();
}

// ---- Observable state ----

void KWYoutubeParseController::setIsURLAddressRight(bool value)
{
    // Unlike the setters of KWYoutubeNode, these three emit on each call, even for an unchanged
    // value, so their listeners must accept repeats.
    m_isURLAddressRight = value;
    Q_EMIT isURLAddressRightChanged(value);
}

void KWYoutubeParseController::setIsReady2ClickOK(bool value)
{
    m_isReady2ClickOK = value;
    Q_EMIT isReady2ClickOKChanged(value);
}

void KWYoutubeParseController::setIsInAnalyzingURL(bool value)
{
    m_isInAnalyzingURL = value;
    Q_EMIT isInAnalyzingURLChanged(value);
}

// ---- The plug-in's place ----

QString KWYoutubeParseController::youtubeParseDylibPath(bool bundleCopy)
{
    {
        // The path set for testing wins for either value of bundleCopy. The block releases the
        // lock before the rest runs.
        std::lock_guard<std::mutex> lock(g_dylibPathMutex);
        if (!g_dylibPathForTesting.isEmpty())
            return g_dylibPathForTesting;
    }
    const QString bundlePath = KWBundlePath() + QStringLiteral("/Contents/fws/onlinevideo.so");
    if (!bundleCopy)
        KWLog("Application fws Dylib: %@", bundlePath);
    return bundlePath;
}

bool KWYoutubeParseController::downloadLatestYoutubeParseLib(const QString &address)
{
    Q_UNUSED(address);
    return false;
}

void KWYoutubeParseController::setDylibPathForTesting(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_dylibPathMutex);
    // An empty path switches the override off again.
    g_dylibPathForTesting = path;
}
