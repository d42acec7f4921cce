/*
 * Runs the application's life around the main window controller: launch checks, menus, files
 * handed over, language restart and an orderly quit. Launch goes through
 * applicationDidFinishLaunching once setAppController has supplied a controller; file paths that
 * arrive earlier are parked and handed over at its end. Quit requests from the menu, the
 * controller or the close box meet in requestQuit, while signals go through quitForSignal; both
 * can lead to stopTheRunAndQuit. That method starts the endings and returns, and callbacks count
 * them down through shared members until quitWhenEverythingEnded calls terminate. A generation
 * number lets callbacks left over from an earlier quit be recognised and ignored.
 */
#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWProfileManager.h"
#include "Utilities/KWApplicationLanguage.h"
#include "mainwindow/KWBlockedMenuBar.h"
#include "mainwindow/KWBlockedWindowClose.h"
#include "mainwindow/KWQuitSignals.h"
#include "mainwindow/KWUpdateViewController.h"
#include "mainwindow/ZQAboutInfoController.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQWindowTransition.h"
#include "platform/KWBundle.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "platform/KWTemporaryFolder.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWSetting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cstring>

namespace {

// The damaged-installation alert; "Download Now" opens the maker's download page. Dismissing it
// ends the application with status 1.
void showDamagedAlert(const QString &applicationName)
{
    // Widgets need a QApplication; under a plain QCoreApplication, or with no application object,
    // no alert appears and nothing here asks for exit status 1.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The box has no parent and open() below returns at once, so it must live on the heap and
    // delete itself after closing.
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("damagedAlert"));
    box->setIcon(QMessageBox::Critical);
    box->setText(KWProfileManager::damagedAlertMessage(applicationName));
    box->setInformativeText(KWProfileManager::damagedAlertInformativeText(applicationName));
    QPushButton *download = box->addButton(QObject::tr("Download Now"), QMessageBox::AcceptRole);
    box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    // finished comes for both buttons and for Escape, so each way out reaches exit(1). The exit
    // takes effect because the signal arrives while the event loop is already running.
    QObject::connect(box, &QDialog::finished, box, [box, download] {
        if (box->clickedButton() == download)
            KWOpenURLInBrowser(KWProfileManager::downloadPageAddress());
        QCoreApplication::exit(1);
    });
    box->open();
}

// A window-modal question on the window with OK (the default) and Cancel (Escape), deleted once
// answered; the caller connects its answer and opens it.
QMessageBox *okCancelQuestion(QWidget *window, const QString &name, QMessageBox::Icon icon, const QString &text)
{
    auto *box = new QMessageBox(window);
    // Deletion on close is deferred to the event loop, so a handler of finished can still ask the
    // box which button was clicked. The callers keep the box in a QPointer, which turns null once
    // it is gone.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(name);
    box->setIcon(icon);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

QString storedLanguageChoice()
{
    const QString stored = KWUserDefaults::standardUserDefaults().stringForKey(kAppCustomizeLanguage);
    return stored.isEmpty() ? kKWDefaultLanguageCode : stored;
}

bool startDetached(const QString &program, const QStringList &arguments)
{
    // This wrapper picks the static overload of startDetached and fills in its default arguments,
    // which gives m_relauncher the two-argument function it expects.
    return QProcess::startDetached(program, arguments);
}

} // namespace

// m_terminator stays empty, so terminate() ends the real event loop unless a replacement is set.
ZelkVideoConverterAppDelegate::ZelkVideoConverterAppDelegate(QObject *parent)
    : QObject(parent)
    , m_relauncher(startDetached)
{
}

ZelkVideoConverterAppDelegate::~ZelkVideoConverterAppDelegate()
{
    // The close filter's callback captures this and reads m_appController, so the filters go
    // first, while the members are still alive.
    m_closeFilter.reset();
    m_menuFilter.reset();
    if (m_window)
        m_window->removeEventFilter(this);
}

QString ZelkVideoConverterAppDelegate::homePageAddress(bool japanese)
{
    // The two addresses are looked up separately: a stored address for one language does not
    // change the page opened for the other.
    const KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    const QString stored = defaults.stringForKey(japanese ? kKWHomePageJapaneseURLKey : kKWHomePageURLKey);
    if (!stored.isEmpty())
        return stored;
    return japanese ? kKWHomePageJapaneseDefaultURL : kKWHomePageDefaultURL;
}

QString ZelkVideoConverterAppDelegate::buildDateString(const char *date, const char *time)
{
    // The compiler pads a one-digit day with a second space, so the double space must be replaced
    // first: "Dec  3 2017" becomes "Dec-3-2017", where replacing single spaces first would give
    // "Dec--3-2017". A two-digit day such as "Dec 13 2017" is handled by the second replacement
    // alone.
    QString day = QString::fromLatin1(date);
    day.replace(QStringLiteral("  "), QStringLiteral("-"));
    day.replace(QLatin1Char(' '), QLatin1Char('-'));
    return day + QLatin1Char(' ') + QString::fromLatin1(time);
}

// ---- Launch and quit ----

bool ZelkVideoConverterAppDelegate::applicationDidFinishLaunching()
{
    // The handler is registered before the check so that the alert is in place if the check finds
    // damage.
    KWProfileManager::setDamagedAppHandler(showDamagedAlert);
    if (!KWProfileManager::checkWhetherAppDamaged())
        return false;
    // The shared window flip exists before any window flips.
    ZQWindowTransition::transition();

    if (KWSetting::shareSetting()->firstRun()) {
        // value(0) gives an empty string for an empty language list, which selects the
        // non-Japanese page.
        const bool japanese = KWUserDefaults::standardUserDefaults().appleLanguages().value(0) == QLatin1String("ja");
        KWOpenURLInBrowser(homePageAddress(japanese));
    }
    KWCreateDirectory(KWApplicationSupportPath());

    // Unlike the damage case, this failure opens no alert; the false result is the caller's only
    // sign of it. The finished flag stays false, so files handed over later are still parked.
    if (!m_appController) {
        KWLog("The launch has no main window controller.");
        return false;
    }
    m_appController->onApplicationDidFinishLaunching();
    // The controller builds the main window; it then follows the pointer (mouse-moved events)
    // and closing it quits.
    m_window = qobject_cast<QMainWindow *>(m_appController->mainWindow());
    // Without a main window the launch still goes on, but there are no menus, no close handling
    // and no Language menu.
    if (m_window) {
        m_window->setMouseTracking(true);
        m_window->installEventFilter(this);
        buildApplicationMenus();
        // While the progress sheet blocks the window, its close box still reaches the question.
        m_closeFilter = std::make_unique<KWBlockedWindowClose>(m_window, [this] {
            // With no conversion running the callback does nothing and answers false; it answers
            // true only after passing the close on to requestQuit.
            if (!m_appController || !m_appController->isConverting())
                return false;
            requestQuit();
            return true;
        });
    }
    // The unique connection keeps a repeated launch call from making one quitRequested signal run
    // requestQuit twice.
    connect(m_appController, &ZQAppController::quitRequested, this, &ZelkVideoConverterAppDelegate::requestQuit,
            Qt::UniqueConnection);

    if (!m_remoteContentFile.isEmpty())
        m_appController->addFilesFromContentOfFilesWithDelay(m_remoteContentFile);
    m_remoteContentFile.clear();
    m_isApplicationFinishedLanch = true;
    // buildApplicationMenus leaves the About, Hide, Quit and Help items without text; this call
    // names them and fills in the Language menu.
    resetMenuBarItemCurrentName();
    KWLog("BUILD DATE:%@", buildDateString(__DATE__, __TIME__));
    return true;
}

void ZelkVideoConverterAppDelegate::applicationWillTerminate()
{
    // The flag is set before the steps run, so a second call, even one made from inside them, does
    // nothing.
    if (m_terminated)
        return;
    m_terminated = true;
    setBugReportFlagWhenTerminate();
    // Without a controller the static method still saves the settings and recent profiles, so a
    // launch that failed early can go through the same quit sequence.
    if (m_appController)
        m_appController->onApplicationWillTerminate();
    else
        ZQAppController::saveSettingsAndRecentProfiles();
    // Only the player processes this program started, each waited for.
    KWKillAllPlayerProcesses();
    KWNotificationCenter::defaultCenter().post(kKWApplicationWillTerminateNotification);
    // The temporary folder goes last, after the player processes were waited for, so that it does
    // not vanish under one that is still running.
    KWTemporaryFolder::cleanup();
}

void ZelkVideoConverterAppDelegate::terminate()
{
    // exit() only asks the event loop to return, so code after a call to terminate() still runs.
    // Callers must have finished their own state changes before calling it.
    if (m_terminator)
        m_terminator();
    else
        QCoreApplication::exit(0);
}

void ZelkVideoConverterAppDelegate::requestQuit()
{
    // The order of the checks matters: a quit already under way comes first, because the stopped
    // run may still count as converting and would otherwise bring up the question again.
    if (m_quitAfterRun) {
        // Asked again (Quit, the close box) while the run stops: the program quits as soon as the
        // run has ended, which a stopped engine that shows no work cannot put off for more than a
        // few minutes. The request is noted, and the sheet that says "Stopping..." comes to the
        // front.
        KWLog("Quit was asked again while the conversion stops: the application quits once it has stopped.");
        if (ZQProgressController *sheet = m_appController ? m_appController->progressController() : nullptr) {
            if (QDialog *panel = sheet->progressPanel()) {
                panel->raise();
                panel->activateWindow();
            }
        }
        return;
    }
    if (!m_appController || !m_appController->isConverting()) {
        terminate();
        return;
    }
    // A repeated request brings the open question forward instead of stacking a second one.
    if (m_quitAlert) {
        m_quitAlert->raise();
        m_quitAlert->activateWindow();
        return;
    }
    QMessageBox *box = okCancelQuestion(m_window, QStringLiteral("quitDuringConversionAlert"), QMessageBox::Warning,
                                        tr("Stop the conversion and quit?"));
    // The conversion may end by itself while the question is open. OK then finds nothing
    // converting in stopTheRunAndQuit, which quits at once if no tool window is open either.
    connect(box, &QDialog::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Ok))
            stopTheRunAndQuit();
    });
    m_quitAlert = box;
    box->open();
}

void ZelkVideoConverterAppDelegate::quitOnSignals()
{
    // One signal watcher is enough; a second one would deliver each signal to quitForSignal twice.
    if (m_quitSignals)
        return;
    m_quitSignals = new KWQuitSignals(this);
    connect(m_quitSignals, &KWQuitSignals::quitRequested, this, &ZelkVideoConverterAppDelegate::quitForSignal);
}

void ZelkVideoConverterAppDelegate::quitForSignal(int signalNumber)
{
    // The abbreviation comes without its prefix, so SIGTERM yields "TERM" and the log adds "SIG".
    // It is null for a number without a name, hence the "?".
    const char *name = sigabbrev_np(signalNumber);
    KWLog("SIG%s asks the application to quit.", name ? name : "?");
    if (m_quitAfterRun) {
        requestQuit();   // noted; the program quits once the stopped run has ended
        return;
    }
    // The question may be open: a signal answers it.
    if (m_quitAlert)
        m_quitAlert->reject();
    // Rejecting the question above also emits its finished signal, but the clicked button is then
    // not OK. The stop is therefore started here and not a second time by that handler.
    stopTheRunAndQuit();
}

void ZelkVideoConverterAppDelegate::stopTheRunAndQuit()
{
    ZQProgressController *sheet = m_appController ? m_appController->progressController() : nullptr;
    // A sheet implies a controller, so the call through m_appController is valid here. The sheet
    // is required because its end signal is what the quit waits for.
    const bool converting = sheet && m_appController->isConverting();
    QList<ZQAppPluginProtocol *> toolWindows;
    // The open tool windows (the const getters, not the actions that open them).
    if (const ZQAppController *controller = m_appController) {
        for (ZQAppPluginProtocol *window :
             {controller->youtube(), controller->cameraRecorderController(), controller->screenRecord()}) {
            if (window)
                toolWindows.append(window);
        }
    }
    if (!converting && toolWindows.isEmpty()) {
        terminate();
        return;
    }
    // The stopped engine finishes its file, which takes minutes when other programs hold the
    // processor; a recorder's child catches up with the moment of the stop and finishes its file.
    // The event loop goes on meanwhile, the sheet saying "Stopping...", and the program quits once
    // the run has ended and set its cut output aside and every tool window has reported its end.
    m_quitAfterRun = true;
    // With the counter at 0, the first quit gets generation 1 and its completion raises the
    // counter to 2. A callback that still carries 1 is then ignored, and a following quit would
    // get 3.
    const int generation = ++m_quitGeneration;
    // Both conditions are set in full before anything is told to stop, because an ending may be
    // reported from inside the call that asks for it. With two tool windows, an immediate report
    // from the first lowers the count to 1, so the program does not quit before the second has
    // been asked.
    m_runEnding = converting;
    m_toolWindowsEnding = int(toolWindows.size());
    if (converting) {
        // Connected before stopConvertForQuit so that an end signalled during that call is not
        // missed. The single-shot connection removes itself after the first signal, so later runs
        // do not reach this handler.
        connect(sheet, &ZQProgressController::progressDidEndSignal, this, [this, generation] {
            if (generation != m_quitGeneration)
                return;
            KWLog("The conversion has stopped: the application quits.");
            m_runEnding = false;
            quitWhenEverythingEnded();
        }, Qt::SingleShotConnection);
        m_appController->stopConvertForQuit();
    }
    // The callback is handed to the tool window as a plain function, which Qt does not disconnect
    // when the delegate is destroyed. The guarded pointer lets a late report notice that.
    const QPointer<ZelkVideoConverterAppDelegate> self(this);
    for (ZQAppPluginProtocol *window : std::as_const(toolWindows)) {
        window->endForQuit([self, generation] {
            // The count is checked as well as the generation: after the time limit has set it to
            // 0, the same quit may still be waiting for the conversion, and a late tool window
            // must not push the count below zero.
            if (!self || generation != self->m_quitGeneration || self->m_toolWindowsEnding <= 0)
                return;
            --self->m_toolWindowsEnding;
            self->quitWhenEverythingEnded();
        });
    }
    // The limit covers the tool windows alone. When it passes, a conversion that is still stopping
    // keeps the quit waiting. If every tool window has already reported, no timer is started.
    if (m_toolWindowsEnding > 0) {
        QTimer::singleShot(m_toolWindowEndLimitMs, this, [this, generation] {
            if (generation != m_quitGeneration || m_toolWindowsEnding <= 0)
                return;
            // Whole seconds: the default 60000 ms is logged as 60.
            KWLog("A tool window did not finish its file within %d s: the application quits without it.",
                  m_toolWindowEndLimitMs / 1000);
            m_toolWindowsEnding = 0;
            quitWhenEverythingEnded();
        });
    }
}

void ZelkVideoConverterAppDelegate::quitWhenEverythingEnded()
{
    // Each reported ending and the time limit call this method, and only the call that finds
    // nothing left to wait for goes on.
    if (!m_quitAfterRun || m_runEnding || m_toolWindowsEnding > 0)
        return;
    // Cleared before terminate() so that a further call stops at the check above and the program
    // is asked to end once.
    m_quitAfterRun = false;
    ++m_quitGeneration;   // whatever of this quit reports late changes nothing
    terminate();
}

bool ZelkVideoConverterAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_appController && m_appController->isConverting()) {
        // A close that reaches the window during a run (the sheet hidden for a moment) asks too.
        event->ignore();
        requestQuit();
        // Returning true keeps the event from the window, but the ignore() is needed too: a close
        // event starts out accepted, and Qt goes on to close the window if it comes back that way.
        return true;
    }
    // Only a close event leads to this check. Hiding the window, as a flip does, sends a hide
    // event instead and so does not end the program.
    if (watched == m_window && event->type() == QEvent::Close) {
        // Decided once the window handled the event: a close it ignored keeps the program.
        QTimer::singleShot(0, this, [this] {
            if (m_window && !m_window->isVisible() && applicationShouldTerminateAfterLastWindowClosed())
                terminate();
        });
    }
    return QObject::eventFilter(watched, event);
}

void ZelkVideoConverterAppDelegate::setBugReportFlagWhenTerminate()
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    // A clean quit is marked by false, although the key's name suggests the opposite; code that
    // reads the key must expect that. It is written out at once rather than left for later quit
    // steps.
    defaults.setObject(kKWDidSafeTerminateKey, false);
    defaults.synchronize();
}

// ---- Files handed over ----

bool ZelkVideoConverterAppDelegate::applicationOpenFile(const QString &path)
{
    return KWIsSupportedVideoFile(path);
}

void ZelkVideoConverterAppDelegate::applicationOpenFiles(const QStringList &paths)
{
    // A missing controller parks the paths even after launch, since there is nothing to pass them
    // to.
    if (!m_isApplicationFinishedLanch || !m_appController) {
        m_remoteContentFile = paths;
        return;
    }
    m_appController->addFilesFromContentOfFilesWithDelay(paths);
}

void ZelkVideoConverterAppDelegate::raiseMainWindow()
{
    QWidget *front = m_window;
    if (!front || !front->isVisible()) {
        // During a flip or while a tool window replaces the main window, that window comes up.
        front = QApplication::activeWindow();
        // Used when the application has no active window: the first visible top-level widget is
        // taken, and the test on front keeps later ones from replacing it.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!front && widget->isVisible() && widget->isWindow())
                front = widget;
        }
    }
    if (!front)
        return;
    // Qt counts a minimized window as visible, so it passes the test above and is still the one
    // chosen; raising it would not restore it.
    if (front->isMinimized())
        front->showNormal();
    front->raise();
    front->activateWindow();
}

// ---- Menus and language ----

void ZelkVideoConverterAppDelegate::buildApplicationMenus()
{
    // The Help menu doubles as the sign that the menus exist, so a second call adds nothing.
    if (!m_window || m_helpMenu)
        return;
    QMenuBar *bar = m_window->menuBar();
    auto *applicationMenu = new QMenu(bar);
    applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_aboutItem = applicationMenu->addAction(QString());
    m_aboutItem->setObjectName(QStringLiteral("aboutMainMenuBarItem"));
    connect(m_aboutItem, &QAction::triggered, this, [this] {
        // The controller is created on the first click as a child of the delegate, and later
        // clicks find that same object again.
        auto *about = findChild<ZQAboutInfoController *>();
        if (!about)
            about = new ZQAboutInfoController(this);
        about->showWithInWindow(m_window);
    });
    QAction *updates = applicationMenu->addAction(tr("Check for Updates..."));
    updates->setObjectName(QStringLiteral("checkForUpdatesMainMenuBarItem"));
    connect(updates, &QAction::triggered, this, [this] {
        // The main controller's own update sheet is preferred. Failing that, one kept as a child
        // of the delegate is reused, or created the first time.
        KWUpdateViewController *sheet = m_appController ? m_appController->updateController() : nullptr;
        if (!sheet)
            sheet = findChild<KWUpdateViewController *>();
        if (!sheet)
            sheet = new KWUpdateViewController(this);
        sheet->showUpgradePanel(m_window);
    });
    applicationMenu->addSeparator();
    m_hideItem = applicationMenu->addAction(QString());
    m_hideItem->setObjectName(QStringLiteral("hiddenMainMenuBarItem"));
    m_hideItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(m_hideItem, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->showMinimized();
    });
    applicationMenu->addSeparator();
    m_quitItem = applicationMenu->addAction(QString());
    m_quitItem->setObjectName(QStringLiteral("quiteMainMenuBarItem"));
    m_quitItem->setShortcut(QKeySequence::Quit);
    connect(m_quitItem, &QAction::triggered, this, &ZelkVideoConverterAppDelegate::requestQuit);
    // The bar may already hold menus, and the application menu must stand before them. A null
    // position makes insertMenu append, which covers an empty bar.
    const QList<QAction *> existing = bar->actions();
    bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), applicationMenu);
    // While the progress sheet blocks the window, a click still opens this menu and reaches Quit.
    m_menuFilter = std::make_unique<KWBlockedMenuBar>(bar, QList<QMenu *>{applicationMenu});

    m_helpMenu = bar->addMenu(tr("Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_helpItem = m_helpMenu->addAction(QString());
    m_helpItem->setObjectName(QStringLiteral("helpMainMenuBarItem"));
    m_helpItem->setShortcut(QKeySequence::HelpContents);
    connect(m_helpItem, &QAction::triggered, this, &ZelkVideoConverterAppDelegate::openHelpDocument);
}

void ZelkVideoConverterAppDelegate::resetMenuBarItemCurrentName()
{
    const QString name = KWBundleName();
    // addAction made the application menu the parent of the About item, so the menu can be found
    // through it without a member of its own.
    if (auto *applicationMenu = m_aboutItem ? qobject_cast<QMenu *>(m_aboutItem->parent()) : nullptr)
        applicationMenu->setTitle(name);
    if (m_aboutItem)
        m_aboutItem->setText(tr("About %1").arg(name));
    if (m_hideItem)
        m_hideItem->setText(tr("Hide %1").arg(name));
    if (m_quitItem)
        m_quitItem->setText(tr("Quit %1").arg(name));
    if (m_helpItem)
        m_helpItem->setText(tr("%1 Help").arg(name));

    if (!m_helpMenu)
        return;
    // Deleting the old menu also takes it out of the Help menu, so repeated calls leave one
    // Language menu. On the first call the pointer is null and the delete does nothing.
    delete m_languageMenu;
    // Read here and kept: a language chosen later is stored in the settings but does not alter
    // this copy, against which the check marks are compared.
    m_launchLanguageChoice = storedLanguageChoice();
    m_languageMenu = new QMenu(tr("Language"), m_helpMenu);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    const QStringList &codes = KWApplicationLanguageCodes();
    // The tag is the index in the code list, and a click turns it back into a code through
    // KWApplicationLanguageCodeForTag. Both must follow the same order.
    for (int tag = 0; tag < codes.size(); ++tag) {
        QAction *item = m_languageMenu->addAction(KWLanguageMenuTitle(codes.at(tag)));
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(codes.at(tag) == m_launchLanguageChoice);
        // Qt has already toggled a checkable item when triggered arrives, so the handler puts the
        // mark back. Clicking another language checks it for a moment, then the comparison yields
        // false and clears it. setChecked does not emit triggered, so the handler does not call
        // itself.
        connect(item, &QAction::triggered, this, [this, item, tag] {
            // The check mark keeps showing the language of this run until the next start.
            item->setChecked(KWApplicationLanguageCodeForTag(tag) == m_launchLanguageChoice);
            onAppLanguageChanged(tag);
        });
    }
    m_helpMenu->addMenu(m_languageMenu);
}

void ZelkVideoConverterAppDelegate::onAppLanguageChanged(int tag)
{
    // A tag that has no code is ignored, and so is a new choice while the restart question is
    // open, so that question keeps the tag it was asked for.
    if (KWApplicationLanguageCodeForTag(tag).isNull() || m_restartAlert)
        return;
    QMessageBox *box = okCancelQuestion(m_window, QStringLiteral("languageRestartAlert"), QMessageBox::Question,
                                        tr("Are your sure you want to restart the application now?"));
    box->setInformativeText(tr("Language changes take effect in application the next time you open it."));
    connect(box, &QDialog::finished, this, [this, box, tag] {
        onLanguageAnswer(tag, box->clickedButton() == box->button(QMessageBox::Ok));
    });
    m_restartAlert = box;
    box->open();
}

void ZelkVideoConverterAppDelegate::onLanguageAnswer(int tag, bool restart)
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    // The choice is stored whichever button was pressed; Cancel only puts off the restart. It is
    // written out before the helper starts, so the next process can read it.
    defaults.setObject(kAppCustomizeLanguage, KWApplicationLanguageCodeForTag(tag));
    defaults.synchronize();
    if (!restart)
        return;
    const QString relauncher = KWBundleBinPath(kKWRelauncherProgram);
    // The helper gets the program to start and the id of this process, whose end it waits for.
    const QStringList arguments = {QCoreApplication::applicationFilePath(),
                                   QString::number(QCoreApplication::applicationPid())};
    // The helper must be started while this process is still alive. If that fails, the program
    // keeps running, and the stored language waits for the next start.
    if (!m_relauncher(relauncher, arguments)) {
        KWLog("Cannot start %@: the new language applies at the next start.", relauncher);
        return;
    }
    terminate();
}

void ZelkVideoConverterAppDelegate::openHelpDocument()
{
    KWOpenOnlineGuide();
}
