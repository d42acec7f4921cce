#pragma once
// The DVD source sheet: the user picks a mounted disc, a VIDEO_TS folder or an ISO image in a
// sheet on the main window (tabs in that order); OK reads the DVD structure on a worker thread
// while a progress sheet shows, chooses the main title, attaches an external subtitle file found
// beside a folder or image, and hands one DVD item to the finish action on the GUI thread.
// Dropped folders and images are read the same way, all of them on one worker, without the
// source sheet.
//
// The worker reports through a KWMainThreadGate in this order: the item (or the free-standing
// read-failure alert) without waiting, then the end of the progress sheet, then, waiting, the
// load-finished notification ("ZQMediaFileLoadFinished o.o", {"keyMediaLoadType_": 2}) 0.5 s
// later. Destroying the controller closes the gate: a running worker is neither waited for nor
// able to call back.
//
// Mounted discs come from the mount table; a QSocketNotifier (Exception) on /proc/self/mounts
// hears every mount and unmount, and while the sheet is open the table is polled every 2 s and
// rescanned only when its text changed. A rescan resets the selection to the first disc.
//
// GUI thread only, except the analysis functions, which the worker calls.

#include "model/KWDVDTitle.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class KWDVDNode;
class KWDVDTExtSubtitle;
class KWMainThreadGate;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QTabWidget;
class QTimer;
class ZQAction;
class ZQDVDSourceInfo;

// The value of "keyMediaLoadType_" in the load-finished notification of a DVD read.
inline constexpr int kKWMediaLoadTypeDVD = 2;

class ZQDiscScanerController : public QObject {
    Q_OBJECT
public:
    enum Tab { DiscTab = 0, FolderTab = 1, ISOTab = 2 };

    explicit ZQDiscScanerController(QObject *parent = nullptr);
    ~ZQDiscScanerController() override;

    // ---- Opening (GUI thread) ----
    // The sheet on the disc tab, emptied; the discs are scanned 0.25 s later.
    void showScanerPanel(QWidget *window, std::shared_ptr<ZQAction> action);
    void loadDVDFolderPanel(QWidget *window, std::shared_ptr<ZQAction> action);
    void loadISOFilePanel(QWidget *window, std::shared_ptr<ZQAction> action);
    // Dropped sources: the progress sheet at once and every path read in order on one worker.
    void loadDVDFoldersProgressWithoutOpenPanel(QWidget *window, const QStringList &paths,
                                                std::shared_ptr<ZQAction> action);
    void loadISOsProgressWithoutOpenPanel(QWidget *window, const QStringList &paths,
                                          std::shared_ptr<ZQAction> action);
    void setActionForFinish(std::shared_ptr<ZQAction> action) { m_actionForFinish = std::move(action); }

    // ---- The sheet's controls ----
    // The Browse buttons open a file dialog on the sheet; its choice arrives here.
    void browseDVDFolderPanelDidEnd(const QString &chosen);
    // The folder field was typed in or pasted into.
    void dvdFolderFieldEdited(const QString &text);
    // The DVD folder a chosen or typed absolute path names: the path itself when it holds
    // VIDEO_TS, its parent when it is the VIDEO_TS folder; empty for anything else.
    static QString dvdFolderOf(const QString &chosen);
    void browseISOPanelDidEnd(const QString &chosen);
    // The image field was typed in or pasted into.
    void isoFieldEdited(const QString &text);
    // The image a typed absolute path names: an existing file whose extension is "iso" in any
    // case; empty for anything else.
    static QString isoImageOf(const QString &typed);
    void makeChoose();     // OK
    void cancelChoose();   // Cancel
    void selectDisc(int index);

    // ---- Discs ----
    // Reads the mount table again and refills the pop-up (selection back to the first entry).
    void scanDisc();
    // Where mounted discs are read (tests point these at fake files); the defaults are the
    // system's.
    void setMountSources(const QString &mountTable, const QString &sysfsRoot);
    const QList<std::shared_ptr<ZQDVDSourceInfo>> &discs() const { return m_discs; }
    int selectedDiscIndex() const { return m_selectedDiscIndex; }
    bool isReadHaveDVD() const { return m_isReadHaveDVD; }

    // ---- State, for the owner and tests ----
    QDialog *dvdLoadPanel() const;
    QDialog *progressPanel() const;
    QTabWidget *tabView() const;
    QComboBox *chooseList() const;
    QPushButton *okButton() const;
    QLineEdit *dvdFolderPathField() const;
    QLineEdit *isoPathField() const;
    QLabel *analysisLabel() const;
    QString dvdFolderPath() const { return m_dvdFolderPath; }
    QString isoFilePath() const { return m_isoFilePath; }
    // The read-failure alerts still on screen.
    QList<QMessageBox *> failureAlerts() const;
    // True from the start of a request's analysis until its progress sheet closed.
    bool isAnalysing() const { return m_runningAnalyses > 0; }
    // Analysis workers still running in the process, abandoned ones included.
    static int runningWorkers();

    // ---- The analysis (any thread) ----
    // Reads one source into a DVD item with its main title chosen and an external subtitle
    // attached; null when the structure cannot be read.
    static std::shared_ptr<KWDVDNode> analyseSource(const std::shared_ptr<ZQDVDSourceInfo> &source);
    // The main title: the last title the reader marked (the other marked ones lose their main and
    // selected marks); with none marked, the first of the longest titles, marked and selected.
    // Returns its index (0 for an empty list).
    static int checkMainTitle(const KWDVDTitleList &titles);
    // The first file, in byte order of the names, beside a folder or image whose extension is
    // "srt" in any case and whose name starts with the source's base name, ignoring case; none
    // for a disc.
    static std::shared_ptr<KWDVDTExtSubtitle> loadDVDExtraSubtitleAtPath(const ZQDVDSourceInfo &source);

Q_SIGNALS:
    // Emitted after the load-finished notification of a request was posted.
    void loadFinished();

private:
    void showChosenPath(QLineEdit *field, const QString &path);
    void ensurePanels();
    void showPanelWithType(QWidget *window, std::shared_ptr<ZQAction> action, int tab);
    void endSourceSheet();
    void clearPaths();
    void onTabChanged(int tab);
    void updateOkButton();
    void onMountTableMaybeChanged();
    void startMountWatch();
    QByteArray readMountTable() const;
    void browseToSelectDVDFolder();
    void browseToSelectISOFile();

    void showProgressSelector();
    void endProgressSheet();
    void showFailureAlert();
    void runAtMainThreadAndAddNode(const std::shared_ptr<KWDVDNode> &node);
    void sendNotificationOnMainThread();
    // Starts one worker reading the sources in order.
    void startAnalysis(QList<std::shared_ptr<ZQDVDSourceInfo>> sources, bool initialPause);
    void loadPathsWithoutOpenPanel(QWidget *window, const QStringList &paths, std::shared_ptr<ZQAction> action);

    std::shared_ptr<KWMainThreadGate> m_gate;
    std::shared_ptr<ZQAction> m_actionForFinish;
    QPointer<QWidget> m_attenchWindow;
    QList<std::shared_ptr<ZQDVDSourceInfo>> m_discs;
    int m_selectedDiscIndex = 0;
    bool m_isReadHaveDVD = false;
    QString m_dvdFolderPath;
    QString m_isoFilePath;
    QString m_mountTable;
    QString m_sysfsRoot;
    QByteArray m_lastMountTableText;
    int m_runningAnalyses = 0;

    QPointer<QDialog> m_dvdLoadPanel;
    QPointer<QDialog> m_progressPanel;
    QPointer<QTabWidget> m_tabView;
    QPointer<QComboBox> m_chooseList;
    QPointer<QPushButton> m_okButton;
    QPointer<QLineEdit> m_isoPathField;
    QPointer<QLineEdit> m_dvdFolderPathField;
    QPointer<QProgressBar> m_progress;
    QPointer<QLabel> m_analysisLabel;
    QList<QPointer<QMessageBox>> m_alerts;
    QTimer *m_pollTimer = nullptr;
    QSocketNotifier *m_mountNotifier = nullptr;
    int m_mountFd = -1;
};
