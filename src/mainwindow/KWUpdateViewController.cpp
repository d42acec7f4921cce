/*
 * Runs the update check: worker threads ask the server through KWUpgradeController while the GUI
 * thread shows progress, failure or the result in a sheet. A check starts at the user's request,
 * with the sheet open from the beginning, or at launch, where the sheet appears only for a newer
 * version. Workers get copies of the settings and reach the widgets only through functions posted
 * to the gate. Each check has its own shared cancel flag, read by the worker and by the posted
 * functions, so that a late result is dropped. When the application ends, the workers left are
 * cancelled and joined.
 */
#include "mainwindow/KWUpdateViewController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "mainwindow/KWMainThreadGate.h"
#include "mainwindow/KWUpgradeController.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQMainSettingController.h"
#include "platform/KWPlatformActions.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QCoreApplication>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The update workers that may still run. A worker's transfer runs a network client on the
// worker's own thread; one still running while the application and the libraries' globals are
// torn down crashes the program at its end. So the application's end cancels the workers left
// and waits for them: a cancelled worker gives up within one progress step or one cancel poll of
// its transfer. While the application runs nothing waits for a worker.
class KWUpdateWorkers {
public:
    static KWUpdateWorkers &shared()
    {
        // Never destroyed: a worker may still finish after static destructors have begun.
        static KWUpdateWorkers *workers = new KWUpdateWorkers;
        return *workers;
    }

    void start(std::shared_ptr<std::atomic<bool>> cancel, std::function<void()> work)
    {
        // Post routines run when the application object is destroyed, so registration waits for a
        // start made while one exists; call_once keeps later starts from adding it again.
        static std::once_flag registered;
        if (QCoreApplication::instance())
            std::call_once(registered, [] { qAddPostRoutine([] { KWUpdateWorkers::shared().finishAll(); }); });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_mutex);
        // Workers that are done are joined here (at once), so that the list stays short.
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            // done is the last thing a worker sets, so this join() waits only for the thread to
            // leave, not for a transfer.
            if (it->done->load()) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        m_workers.push_back({std::thread([work = std::move(work), done] {
                                 work();
                                 done->store(true);
                             }),
                             std::move(cancel), done});
    }

    void finishAll()
    {
        // The list is moved out under the lock and joined without it, so a long join does not keep
        // the mutex held.
        std::vector<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        // All flags are set before the first join(), so the workers give up side by side: the wait
        // is about that of the slowest one, not the sum of them.
        for (Worker &worker : workers)
            worker.cancel->store(true);
        for (Worker &worker : workers)
            worker.thread.join();
    }

private:
    // cancel is shared with the controller that started the check, done with the thread itself.
    // Shared ownership lets a flag outlive whichever holder goes first; a thread must be joined
    // before its entry is destroyed, or the program terminates.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_mutex;
    std::vector<Worker> m_workers;
};

} // namespace

void KWOpenWebSite(const QString &address)
{
    if (address.isEmpty())
        return;
    // An address that begins with "www" has no scheme, and the check below would refuse it without
    // one.
    const QString full = address.startsWith(QLatin1String("www")) ? QStringLiteral("http://") + address : address;
    // The addresses come from the update server: only web pages are opened, never local files,
    // shares or scripts.
    const QString scheme = QUrl(full).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        KWLog("Update check: not opening %@, which is no web address", full);
        return;
    }
    // Only the scheme is put in lower case; the rest can be case-sensitive and goes out as it
    // came.
    KWOpenURLInBrowser(scheme + full.mid(scheme.size()));
}

KWUpdateViewController::KWUpdateViewController(QObject *parent)
    : QObject(parent), m_gate(std::make_shared<KWMainThreadGate>(this)),
      m_address(KWUpgradeController::updateInformationURL()), m_language(KWUpgradeController::preferredLanguageCode()),
      m_running(KWBundleShortVersion()), m_timeoutMs(kKWUpdateTransferTimeoutMs)
{
}

// Does not wait for the workers, which may outlive the controller and hold the flags and the gate
// through shared pointers. The posted functions carry a bare this, so the checks are cancelled and
// the gate is closed before the panel goes.
KWUpdateViewController::~KWUpdateViewController()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_launchCancel)
        m_launchCancel->store(true);
    m_gate->close();
    delete m_panel.data();
}

bool KWUpdateViewController::hasNewVersion()
{
    return KWUpgradeController::checkAnyUpdate();
}

// Applies to checks started afterwards, since a running worker has its own copies. Only the
// running version is also read later, when showUpgradePanelWithInformation() compares again.
void KWUpdateViewController::setSource(const QString &address, const QString &languageCode,
                                       const QString &runningVersion, int timeoutMs)
{
    m_address = address;
    m_language = languageCode;
    m_running = runningVersion;
    m_timeoutMs = timeoutMs;
}

// Builds the sheet once, with a checking view and a result view that take turns. Later openings
// reuse it, so whatever one opening changes must be put back by resetOnWindow().
void KWUpdateViewController::ensurePanel()
{
    if (m_panel)
        return;
    // Created without a parent; resetOnWindow() attaches it to the window it is to cover.
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("updatePanel"));
    panel->setWindowTitle(tr("Check for Updates"));
    auto *column = new QVBoxLayout(panel);

    m_checkView = new QWidget(panel);
    auto *check = new QVBoxLayout(m_checkView);
    m_checking = new QLabel(tr("Checking for updates..."), m_checkView);
    m_checking->setObjectName(QStringLiteral("checkingField"));
    check->addWidget(m_checking);
    m_progress = new QProgressBar(m_checkView);
    m_progress->setRange(0, 100);
    m_progress->setMinimumWidth(380);
    check->addWidget(m_progress);
    m_failed = new QLabel(tr("Could not reach the update server. Please check your Internet connection and try again."),
                          m_checkView);
    m_failed->setObjectName(QStringLiteral("internetFailed"));
    m_failed->setWordWrap(true);
    m_failed->hide();
    check->addWidget(m_failed);
    auto *checkButtons = new QHBoxLayout;
    checkButtons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), m_checkView);
    cancel->setObjectName(QStringLiteral("cancelCheckingButton"));
    m_cancelChecking = cancel;
    connect(cancel, &QPushButton::clicked, this, &KWUpdateViewController::onCancelCheckingUpdate);
    checkButtons->addWidget(cancel);
    check->addLayout(checkButtons);
    column->addWidget(m_checkView);

    m_resultView = new QWidget(panel);
    auto *result = new QVBoxLayout(m_resultView);
    m_heading = new QLabel(m_resultView);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_result = new QLabel(m_resultView);
    m_result->setObjectName(QStringLiteral("checkUpdateResultField"));
    m_result->setWordWrap(true);
    m_promotionTitle = new QLabel(m_resultView);
    m_promotionTitle->setObjectName(QStringLiteral("promotionTitleField"));
    m_promotionContent = new QLabel(m_resultView);
    m_promotionContent->setObjectName(QStringLiteral("promotionContentField"));
    m_promotionContent->setWordWrap(true);
    for (QLabel *label : {m_heading.data(), m_result.data(), m_promotionTitle.data(), m_promotionContent.data()}) {
        label->setMinimumWidth(380);
        result->addWidget(label);
    }
    auto *buttons = new QHBoxLayout;
    auto *learn = new QPushButton(tr("Learn More"), m_resultView);
    learn->setObjectName(QStringLiteral("learnMoreButton"));
    auto *visit = new QPushButton(tr("Visit Web Site"), m_resultView);
    visit->setObjectName(QStringLiteral("visitWebSiteButton"));
    auto *close = new QPushButton(tr("Close"), m_resultView);
    // showResult() looks the button up by this name to make it the default, so the two must change
    // together.
    close->setObjectName(QStringLiteral("cancelUpdateViewBtn"));
    connect(learn, &QPushButton::clicked, this, &KWUpdateViewController::onLearnMore);
    connect(visit, &QPushButton::clicked, this, &KWUpdateViewController::onVisitWebSite);
    connect(close, &QPushButton::clicked, this, &KWUpdateViewController::onQuitUpdateView);
    buttons->addWidget(learn);
    buttons->addStretch(1);
    buttons->addWidget(visit);
    buttons->addWidget(close);
    result->addLayout(buttons);
    m_resultView->hide();
    column->addWidget(m_resultView);
    // Escape and the dialog's close button reject the dialog without passing through endSheet();
    // this handler makes them cancel the check too.
    connect(panel, &QDialog::rejected, this, [this] {
        if (m_cancel)
            m_cancel->store(true);
    });
    m_panel = panel;
}

// Needs the panel that ensurePanel() builds, and is called only while the sheet is hidden. It
// undoes what a former failure or result left on show.
void KWUpdateViewController::resetOnWindow(QWidget *window)
{
    m_resultView->hide();
    m_checkView->show();
    showFailure(false);
    m_progress->setValue(0);
    m_panel->adjustSize();
    // The flags are passed along because setParent() with the window alone would turn the dialog
    // into a child widget inside that window.
    if (m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(Qt::WindowModal);
    // A check still running belongs to the sheet's last opening: its result is dropped.
    if (m_cancel)
        m_cancel->store(true);
    // showUpgradePanel() puts a new flag here; showUpgradePanelWithInformation() has no worker and
    // leaves it null, hence the null checks wherever the flag is set.
    m_cancel.reset();
}

void KWUpdateViewController::showUpgradePanel(QWidget *window)
{
    ensurePanel();
    if (m_panel->isVisible())
        return;
    resetOnWindow(window);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    std::shared_ptr<KWMainThreadGate> gate = m_gate;
    // Copied on the GUI thread, so the worker does not read members that setSource() may be
    // changing.
    const QString address = m_address, language = m_language, running = m_running;
    const int timeoutMs = m_timeoutMs;
    KWUpdateWorkers::shared().start(cancel, [this, gate, cancel, address, language, running, timeoutMs] {
        // The flag is read twice, on the worker before posting and on the GUI thread when the
        // posted function runs, because the sheet may close in between. After a cancel the
        // remaining steps return at once, without their pause.
        auto step = [&](int value, int pauseMs) {
            if (cancel->load())
                return;
            gate->runLater([this, cancel, value] {
                if (!cancel->load() && m_progress)
                    m_progress->setValue(value);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        };
        // The bar paces the sheet and does not measure the transfer. Seven steps of 150 ms take it
        // to 70, the request follows, and three steps of 100 ms take it to 100, so a result comes
        // no sooner than about 1350 ms after the start.
        for (int i = 1; i <= 7; ++i)
            step(i * 10, 150);
        KWUpgradeController upgrade;
        // A bare pointer is enough here: this function holds its own share of the flag for as long
        // as the request runs.
        if (!upgrade.checkServerUpdateInfo(address, language, timeoutMs, cancel.get())) {
            gate->runLater([this, cancel] {
                // The sheet may have been closed or opened anew during the request, and a failure
                // of the old check must not show in it.
                if (cancel->load() || !m_failed)
                    return;
                showFailure(true);
                m_panel->adjustSize();
            });
            return;
        }
        for (int i = 8; i <= 10; ++i)
            step(i * 10, 100);
        // Everything the sheet needs is copied out here, because upgrade belongs to the worker and
        // may be gone when the posted function runs.
        const bool newer = KWCompareVersions(upgrade.versionFromServer(), running) > 0;
        const QString title = upgrade.promotionTitle(), notes = upgrade.promotionNotes();
        const QString upgradeURL = upgrade.productDownloadURLReg(), promotionURL = upgrade.promotionURL();
        gate->runLater([this, cancel, newer, title, notes, upgradeURL, promotionURL] {
            // A result for a sheet that has closed is dropped.
            if (cancel->load())
                return;
            m_upgradeURL = upgradeURL;
            m_promotionURL = promotionURL;
            showResult(newer, title, notes);
        });
    });
    // open() returns at once, unlike exec(), so the caller goes on and the worker's functions
    // arrive through the running event loop.
    m_panel->open();
}

// True means that a check was started, not that an update exists. A failed request or a version
// that is not newer ends the worker without showing anything.
bool KWUpdateViewController::checkForUpdateAtLaunch(QWidget *window, const QDateTime &now)
{
    if (!ZQMainSettingController::needToCheckUpdate(now))
        return false;
    // Stored before the outcome is known, so a check that fails still counts as the last one.
    ZQMainSettingController::setLastCheckUpdateTime(now);
    if (m_launchCancel)
        m_launchCancel->store(true);
    // This flag is separate from that of the sheet, so opening or closing the sheet does not
    // cancel the launch check; a result that finds the sheet visible is dropped later.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_launchCancel = cancel;
    std::shared_ptr<KWMainThreadGate> gate = m_gate;
    const QString address = m_address, language = m_language, running = m_running;
    const int timeoutMs = m_timeoutMs;
    // The window may be destroyed before the answer comes; the guarded pointer is then null and
    // nothing is shown.
    QPointer<QWidget> target = window;
    KWUpdateWorkers::shared().start(cancel, [this, gate, cancel, target, address, language, running, timeoutMs] {
        KWUpgradeController upgrade;
        if (!upgrade.checkServerUpdateInfo(address, language, timeoutMs, cancel.get()))
            return;
        if (KWCompareVersions(upgrade.versionFromServer(), running) <= 0)
            return;
        const QVariantMap information = upgrade.serverUpgradeInfo();
        gate->runLater([this, cancel, target, information] {
            if (!cancel->load() && target)
                showUpgradePanelWithInformation(target, information);
        });
    });
    return true;
}

void KWUpdateViewController::showUpgradePanelWithInformation(QWidget *window, const QVariantMap &information)
{
    ensurePanel();
    if (m_panel->isVisible())
        return;
    // Another sheet on the window (a chooser, an alert): the result follows once it ended.
    if (KWOpenSheetOfWindow(window)) {
        KWLog("Update check: the result waits for the sheet open on the window.");
        QPointer<QWidget> target(window);
        // The waiting call enters this method from the top, so a sheet opened meanwhile is
        // noticed: this panel makes it give up, another one makes it wait again.
        KWShowAfterOpenSheet(window, this, [this, target, information] {
            if (target)
                showUpgradePanelWithInformation(target, information);
        });
        return;
    }
    resetOnWindow(window);
    // Serves only to read the fields out of the information the launch worker fetched.
    KWUpgradeController upgrade;
    upgrade.setServerUpgradeInfo(information);
    m_upgradeURL = upgrade.productDownloadURLReg();
    m_promotionURL = upgrade.promotionURL();
    m_progress->setValue(100);
    // Compared again with m_running as it is now, which setSource() may have changed since the
    // worker looked.
    showResult(KWCompareVersions(upgrade.versionFromServer(), m_running) > 0, upgrade.promotionTitle(),
               upgrade.promotionNotes());
    m_panel->open();
}

void KWUpdateViewController::showFailure(bool failed)
{
    // After a failure the sheet says only that: no checking text, no progress, and Close.
    m_checking->setVisible(!failed);
    m_progress->setVisible(!failed);
    m_failed->setVisible(failed);
    // Only the text changes. The button keeps its slot, as cancelling a check and closing after a
    // failure both go through endSheet().
    m_cancelChecking->setText(failed ? tr("Close") : tr("Cancel"));
}

// Title and notes are shown whether or not the version is newer. The panel must exist, and its
// size is adjusted after the views are swapped, so that it fits the one now visible.
void KWUpdateViewController::showResult(bool newer, const QString &title, const QString &notes)
{
    m_result->setText(newer ? tr("A new version of this application is available; would you like to visit the web site?")
                            : tr("You already have the latest version of this application."));
    m_promotionTitle->setText(title);
    m_promotionContent->setText(notes);
    m_heading->setText(tr("%1 Update Wizard").arg(KWBundleName()));
    m_checkView->hide();
    m_resultView->show();
    m_panel->adjustSize();
    if (auto *close = m_resultView->findChild<QPushButton *>(QStringLiteral("cancelUpdateViewBtn")))
        close->setDefault(true);
}

// The common end for the sheet's buttons. done() also emits rejected, whose handler sets the flag
// once more, which changes nothing.
void KWUpdateViewController::endSheet()
{
    if (m_cancel)
        m_cancel->store(true);
    // Ended as a dialog ends, so that a sheet waiting for this one follows it.
    if (m_panel)
        m_panel->done(QDialog::Rejected);
}

void KWUpdateViewController::onCancelCheckingUpdate()
{
    endSheet();
}

void KWUpdateViewController::onQuitUpdateView()
{
    endSheet();
}

void KWUpdateViewController::onVisitWebSite()
{
    // With no address in the last result nothing is opened, and the sheet closes all the same.
    KWOpenWebSite(m_upgradeURL);
    endSheet();
}

void KWUpdateViewController::onLearnMore()
{
    KWOpenWebSite(m_promotionURL);
    endSheet();
}

// This and the accessors below give null until ensurePanel() has built the sheet.
QDialog *KWUpdateViewController::panel() const { return m_panel; }
QWidget *KWUpdateViewController::updateCheckView() const { return m_checkView; }
QWidget *KWUpdateViewController::updatePromotionView() const { return m_resultView; }
QLabel *KWUpdateViewController::internetFailed() const { return m_failed; }
QLabel *KWUpdateViewController::checkUpdateResultField() const { return m_result; }
QLabel *KWUpdateViewController::promotionTitleField() const { return m_promotionTitle; }
QLabel *KWUpdateViewController::promotionContentField() const { return m_promotionContent; }
QProgressBar *KWUpdateViewController::progressIndicator() const { return m_progress; }
