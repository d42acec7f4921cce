#pragma once
// The application delegate: orders the launch and quit steps, takes files handed over on the
// command line or by a second start, builds the application and Help menus with the Language
// menu, and restarts the program through the relauncher after a language change. The main
// window controller does the rest.
//
// Closing the main window quits (the application itself never quits on its last window closing,
// since a window flip hides the main window for a while); during a conversion the user is asked
// first.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <memory>

class KWBlockedMenuBar;
class KWBlockedWindowClose;
class KWQuitSignals;
class ZQAppController;

class ZelkVideoConverterAppDelegate : public QObject {
    Q_OBJECT
public:
    // Starts a program detached with its arguments; true when it started.
    using Relauncher = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit ZelkVideoConverterAppDelegate(QObject *parent = nullptr);
    ~ZelkVideoConverterAppDelegate() override;

    // ---- Outlets ----
    QMainWindow *window() const { return m_window; }
    ZQAppController *appController() const { return m_appController; }
    void setAppController(ZQAppController *controller) { m_appController = controller; }
    QStringList remoteContentFile() const { return m_remoteContentFile; }
    bool isApplicationFinishedLanch() const { return m_isApplicationFinishedLanch; }
    QAction *aboutMainMenuBarItem() const { return m_aboutItem; }
    QAction *hiddenMainMenuBarItem() const { return m_hideItem; }
    QAction *quiteMainMenuBarItem() const { return m_quitItem; }
    QAction *helpMainMenuBarItem() const { return m_helpItem; }
    // The Language submenu (null until the menu set-up ran).
    QMenu *languageMenu() const { return m_languageMenu; }

    // ---- Launch and quit ----
    // The launch steps in order: the integrity check of the shipped category lists, the shared
    // window flip, the home page on a version's first run, the application data folder, the controller's launch
    // (which shows the main window), the files handed over before, the menus and the log line
    // "BUILD DATE:". False when the installation is damaged: the alert is then open and ends
    // the application (exit code 1) when dismissed.
    bool applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // The quit sequence: the clean-quit flag, the controller's settings and recent profiles,
    // every preview player process this program started, then the log and the private
    // temporary folder.
    void applicationWillTerminate();
    // Ends the event loop with status 0; the quit sequence runs as it returns.
    void terminate();
    // The user quits (the Quit item, the quit key on the progress sheet, the main window's close
    // box): during a conversion the question "Stop the conversion and quit?" comes first, whose OK
    // stops the conversion and quits once the run has ended (the window answering meanwhile);
    // otherwise the program quits at once. Nothing while a stopped run is ending for a quit.
    void requestQuit();
    // The question while it is open.
    QMessageBox *quitDuringConversionAlert() const { return m_quitAlert; }
    // From now on SIGTERM, SIGINT and SIGHUP (the terminal that started the program was closed)
    // quit as the question's OK does, nobody being there to answer it: a run is stopped, its cut
    // output set aside, a recording or download of an open tool window ends as its Stop ends it,
    // and the program quits once the run has ended and the recording's file is finished; with
    // nothing running, at once.
    void quitOnSignals();
    // How long the quit waits for the tool windows to finish their files before it goes on
    // without them (a recorder whose child never reports).
    static constexpr int kToolWindowEndLimitMs = 60000;

    // ---- Files handed over ----
    // Whether the path names a video file this program takes; adds nothing.
    static bool applicationOpenFile(const QString &path);
    // Before the launch steps ran: kept (replacing what was kept); afterwards: added by the
    // controller 0.75 s later. Paths are not filtered here.
    void applicationOpenFiles(const QStringList &paths);
    // A second start without paths: the main window comes to the front.
    void raiseMainWindow();

    // ---- Menus and language ----
    void resetMenuBarItemCurrentName();
    // The Language menu item with this tag was chosen: asks whether to restart now.
    void onAppLanguageChanged(int tag);
    // The restart question while it is open.
    QMessageBox *languageRestartAlert() const { return m_restartAlert; }
    void setBugReportFlagWhenTerminate();
    void openHelpDocument();
    void openLogFile() {}

    // Tests replace how the relauncher starts and how the event loop ends.
    void setRelauncher(Relauncher relauncher) { m_relauncher = std::move(relauncher); }
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }
    void setToolWindowEndLimitMs(int ms) { m_toolWindowEndLimitMs = ms; }

    // "Mmm-d-yyyy hh:mm:ss" from the compiler's __DATE__ ("Dec  3 2017") and __TIME__.
    static QString buildDateString(const char *date, const char *time);
    // The product's home pages, opened on the first run of a version; defaults settings.
    static QString homePageAddress(bool japanese = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildApplicationMenus();
    void onLanguageAnswer(int tag, bool restart);
    // Stops the run, ends the tool windows' recordings and downloads, and quits when they have
    // ended, without waiting on this (the GUI) thread.
    void stopTheRunAndQuit();
    void quitForSignal(int signalNumber);
    // Quits once the stopped run has ended and every tool window has reported its end.
    void quitWhenEverythingEnded();

    ZQAppController *m_appController = nullptr;
    QPointer<QMainWindow> m_window;
    QStringList m_remoteContentFile;
    bool m_isApplicationFinishedLanch = false;
    QPointer<QAction> m_aboutItem;
    QPointer<QAction> m_hideItem;
    QPointer<QAction> m_quitItem;
    QPointer<QAction> m_helpItem;
    QPointer<QMenu> m_helpMenu;
    QPointer<QMenu> m_languageMenu;
    QPointer<QMessageBox> m_restartAlert;
    QPointer<QMessageBox> m_quitAlert;
    KWQuitSignals *m_quitSignals = nullptr;
    std::unique_ptr<KWBlockedWindowClose> m_closeFilter;
    std::unique_ptr<KWBlockedMenuBar> m_menuFilter;
    QString m_launchLanguageChoice;
    Relauncher m_relauncher;
    std::function<void()> m_terminator;
    bool m_terminated = false;
    bool m_quitAfterRun = false;   // a stopped run or a recording is ending; the program quits then
    bool m_runEnding = false;      // the stopped run has not ended yet
    int m_toolWindowsEnding = 0;   // tool windows that have not reported their end
    int m_quitGeneration = 0;      // tells the ends of one quit from those of an earlier one
    int m_toolWindowEndLimitMs = kToolWindowEndLimitMs;
};

inline const QString kKWHomePageURLKey = QStringLiteral("KWHomePageURL");
inline const QString kKWHomePageJapaneseURLKey = QStringLiteral("KWHomePageJapaneseURL");
inline const QString kKWHomePageDefaultURL = QStringLiteral("https://www.quorvane.com/velmora/");
inline const QString kKWHomePageJapaneseDefaultURL = QStringLiteral("https://www.quorvane.com/ja/velmora/");
// Written NO at every clean quit.
inline const QString kKWDidSafeTerminateKey = QStringLiteral("keyZelkConvertDidSafeTerminate_0.0");
// The helper program in Contents/bin that restarts the program once this process ended.
inline const QString kKWRelauncherProgram = QStringLiteral("appRelauncher");
