/*
 * Lets the user pick a DVD disc, a DVD folder or an ISO image in a sheet, or takes dropped paths,
 * and turns each source into a node for the caller's action. The chosen source goes to a detached
 * worker thread, which reads the disc structure and sends its results back through a shared gate;
 * widgets and counters are touched only in those callbacks. The gate is closed first on
 * destruction, because nothing waits for a running worker. While the source sheet is open, a
 * notifier and a poll of the mount table keep the disc list current. The progress sheet ends
 * before the load-finished notification goes out.
 */
#include "mainwindow/ZQDiscScanerController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "Utilities/ZQAction.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/KWMainThreadGate.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTrack.h"
#include "model/KWDVDUtility.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWNotificationCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// The progress sheet follows the source sheet this long after OK, and the analysis starts then.
constexpr int kSheetSwapDelayMs = 250;
// The scan after the sheet opens on the disc tab.
constexpr int kScanDelayMs = 250;
// A single source's worker pauses this long before it reads.
constexpr int kAnalysisPauseMs = 500;
// The load-finished notification follows the end of the progress sheet.
constexpr int kNotificationDelayMs = 500;
// The mount table is polled this often while the source sheet is open.
constexpr int kMountPollMs = 2000;

// Shared by all controllers, and atomic because each worker lowers it from its own thread as it
// ends.
std::atomic<int> g_runningWorkers{0};

// Cleaning first drops a trailing slash, which would otherwise leave an empty last section:
// "/media/ALIEN/" becomes "/media/ALIEN" and gives "ALIEN". The root "/" gives an empty string.
QString lastPathComponent(const QString &path)
{
    QString cleaned = QDir::cleanPath(path);
    return cleaned.section(QLatin1Char('/'), -1);
}

// Cuts at the last dot only, so "Film.part1.iso" gives "Film.part1". A dot in first place does not
// count as the start of an extension, so ".hidden" stays whole.
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

ZQDiscScanerController::ZQDiscScanerController(QObject *parent)
    : QObject(parent), m_gate(std::make_shared<KWMainThreadGate>(this)), m_mountTable(kKWMountTablePath),
      m_sysfsRoot(kKWSysfsRoot)
{
    // The timer is only prepared here; showPanelWithType() starts it and closing the source sheet
    // stops it. The notifier from startMountWatch(), by contrast, works from construction on.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kMountPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &ZQDiscScanerController::onMountTableMaybeChanged);
    startMountWatch();
}

ZQDiscScanerController::~ZQDiscScanerController()
{
    // A running worker keeps the gate alive; once closed, nothing it sends runs.
    m_gate->close();
    // The notifier goes before its descriptor is closed, so the event loop never watches a closed
    // or reused descriptor.
    delete m_mountNotifier;
    if (m_mountFd >= 0)
        ::close(m_mountFd);
    // Alerts have no parent to delete them. An alert already closed has deleted itself and left a
    // null pointer here, which delete ignores.
    for (const QPointer<QMessageBox> &alert : std::as_const(m_alerts))
        delete alert.data();
    // The sheets are children of the window they were last shown on. If that window was destroyed
    // first, these pointers are already null.
    delete m_progressPanel.data();
    delete m_dvdLoadPanel.data();
}

// ---- Widgets ----

void ZQDiscScanerController::ensurePanels()
{
    // Both dialogs are built together on first use. Every path that touches their widgets calls
    // this first, since a window that is destroyed takes its sheet with it and the sheet must then
    // be built again.
    if (m_dvdLoadPanel)
        return;
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("dvdLoadPanel"));
    panel->setWindowTitle(tr("Add DVD"));
    auto *column = new QVBoxLayout(panel);
    m_tabView = new QTabWidget(panel);
    m_tabView->setObjectName(QStringLiteral("tabView"));

    auto *discPage = new QWidget;
    auto *discLayout = new QVBoxLayout(discPage);
    discLayout->addWidget(new QLabel(tr("Choose the DVD disc to load:"), discPage));
    m_chooseList = new QComboBox(discPage);
    m_chooseList->setObjectName(QStringLiteral("chooseList"));
    m_chooseList->setMinimumWidth(320);
    discLayout->addWidget(m_chooseList);
    discLayout->addStretch(1);
    connect(m_chooseList, &QComboBox::activated, this, &ZQDiscScanerController::selectDisc);

    // Builds the folder page and the image page alike. The field is passed by reference so that
    // the matching member points at the new line edit, and the Browse handler comes in as a member
    // function pointer.
    auto pathPage = [this](const QString &prompt, QPointer<QLineEdit> &field, const char *name,
                           void (ZQDiscScanerController::*browse)()) {
        auto *page = new QWidget;
        auto *grid = new QGridLayout(page);
        grid->addWidget(new QLabel(prompt, page), 0, 0, 1, 2);
        field = new QLineEdit(page);
        field->setObjectName(QString::fromLatin1(name));
        field->setMinimumWidth(320);
        auto *button = new QPushButton(tr("Browse..."), page);
        button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
        // Return stays with OK, the default button, also while Browse has the focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, browse);
        grid->addWidget(field, 1, 0);
        grid->addWidget(button, 1, 1);
        grid->setRowStretch(2, 1);
        return page;
    };
    // The tab constants are used as page indexes in updateOkButton(), onTabChanged() and
    // makeChoose(), so the order in which the pages are added must match them.
    m_tabView->addTab(discPage, tr("DVD Disc"));
    m_tabView->addTab(pathPage(tr("Choose a DVD folder (the folder that holds VIDEO_TS):"), m_dvdFolderPathField,
                               "dvdFolderPathFeild", &ZQDiscScanerController::browseToSelectDVDFolder),
                      tr("DVD Folder"));
    m_tabView->addTab(pathPage(tr("Choose an ISO image of a DVD:"), m_isoPathField, "isoPathFeild",
                               &ZQDiscScanerController::browseToSelectISOFile),
                      tr("ISO Image"));
    // Either path may be typed or pasted as well as chosen with Browse.
    connect(m_dvdFolderPathField, &QLineEdit::textEdited, this, &ZQDiscScanerController::dvdFolderFieldEdited);
    // textEdited is emitted for typing and pasting but not for setText() or clear(), so
    // showChosenPath() and clearPaths() can write to the fields without running these handlers.
    connect(m_isoPathField, &QLineEdit::textEdited, this, &ZQDiscScanerController::isoFieldEdited);
    // Connected after the pages are added: adding the first page to an empty tab widget already
    // emits currentChanged, which would start a disc scan while the sheet is still being built.
    connect(m_tabView, &QTabWidget::currentChanged, this, &ZQDiscScanerController::onTabChanged);
    column->addWidget(m_tabView);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    m_okButton = new QPushButton(tr("OK"), panel);
    m_okButton->setObjectName(QStringLiteral("okbutton"));
    m_okButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_okButton);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &ZQDiscScanerController::cancelChoose);
    connect(m_okButton, &QPushButton::clicked, this, &ZQDiscScanerController::makeChoose);
    connect(panel, &QDialog::rejected, this, [this] {
        // Escape or the close button act as Cancel.
        clearPaths();
        m_pollTimer->stop();
    });
    m_dvdLoadPanel = panel;

    auto *progress = new QDialog;
    progress->setObjectName(QStringLiteral("progressPanel"));
    progress->setWindowTitle(tr("Loading DVD"));
    auto *progressColumn = new QVBoxLayout(progress);
    m_analysisLabel = new QLabel(tr("Loading DVD ..."), progress);
    m_analysisLabel->setObjectName(QStringLiteral("analysis_textLebal"));
    m_analysisLabel->setMinimumWidth(360);
    m_progress = new QProgressBar(progress);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 1 shows an idle, empty bar. showProgressSelector() switches it to the busy
    // form and endProgressSheet() switches it back.
    m_progress->setRange(0, 1);
    m_progress->setTextVisible(false);
    progressColumn->addWidget(m_analysisLabel);
    progressColumn->addWidget(m_progress);
    m_progressPanel = progress;
}

// Includes workers whose controller is already gone, since the threads are detached and may
// outlive it.
int ZQDiscScanerController::runningWorkers()
{
    return g_runningWorkers.load();
}

QList<QMessageBox *> ZQDiscScanerController::failureAlerts() const
{
    // Both tests are needed: a closed alert is deleted a little later by the event loop, so for a
    // while its pointer is still valid though it is no longer visible.
    QList<QMessageBox *> alerts;
    for (const QPointer<QMessageBox> &alert : m_alerts)
        if (alert && alert->isVisible())
            alerts.append(alert.data());
    return alerts;
}

// ---- Opening ----

void ZQDiscScanerController::showScanerPanel(QWidget *window, std::shared_ptr<ZQAction> action)
{
    ensurePanels();
    // The results of the last opening are dropped before the sheet shows, so OK starts disabled on
    // the disc tab until the scan finds a disc.
    m_discs.clear();
    m_chooseList->clear();
    m_isReadHaveDVD = false;
    showPanelWithType(window, std::move(action), DiscTab);
    // The user may close the sheet during the delay, so its visibility is tested again before the
    // scan.
    QTimer::singleShot(kScanDelayMs, this, [this] {
        if (m_dvdLoadPanel && m_dvdLoadPanel->isVisible())
            scanDisc();
    });
}

void ZQDiscScanerController::loadDVDFolderPanel(QWidget *window, std::shared_ptr<ZQAction> action)
{
    showPanelWithType(window, std::move(action), FolderTab);
}

void ZQDiscScanerController::loadISOFilePanel(QWidget *window, std::shared_ptr<ZQAction> action)
{
    showPanelWithType(window, std::move(action), ISOTab);
}

void ZQDiscScanerController::showPanelWithType(QWidget *window, std::shared_ptr<ZQAction> action, int tab)
{
    ensurePanels();
    m_actionForFinish = std::move(action);
    m_attenchWindow = window;
    clearPaths();
    {
        // With signals blocked, onTabChanged() does not run and start a scan of its own. That is
        // why updateOkButton() is called by hand afterwards.
        const QSignalBlocker block(m_tabView);
        m_tabView->setCurrentIndex(tab);
    }
    updateOkButton();
    // Setting a parent without flags would reset the window flags and turn the dialog into an
    // embedded child widget, so they are passed along with the sheet flag.
    if (m_dvdLoadPanel->parentWidget() != window) {
        m_dvdLoadPanel->setParent(window, m_dvdLoadPanel->windowFlags() | Qt::Sheet);
    }
    m_dvdLoadPanel->setWindowModality(Qt::WindowModal);
    // Taken before the timer starts, so that the first poll compares with the table as it was on
    // opening and does not rescan without a change.
    m_lastMountTableText = readMountTable();
    m_pollTimer->start();
    m_dvdLoadPanel->open();
}

// Shared end for OK and Cancel. Signals are blocked while the dialog hides, so the handler of its
// rejected signal stays out of it, and both callers clear the paths themselves.
void ZQDiscScanerController::endSourceSheet()
{
    m_pollTimer->stop();
    if (m_dvdLoadPanel) {
        const QSignalBlocker block(m_dvdLoadPanel);
        m_dvdLoadPanel->hide();
        m_dvdLoadPanel->setResult(QDialog::Accepted);
    }
}

// The stored paths and the visible text are cleared separately, because clearing a field does not
// run its edit handler. The OK button is left alone; showPanelWithType() updates it after calling
// this.
void ZQDiscScanerController::clearPaths()
{
    m_dvdFolderPath.clear();
    m_isoFilePath.clear();
    if (m_dvdFolderPathField)
        m_dvdFolderPathField->clear();
    if (m_isoPathField)
        m_isoPathField->clear();
}

// OK follows the tab in front: a path tab needs a path that passed its check, and the disc tab
// needs a real disc. The list's row count would not do for that, since it also holds a row when no
// disc was found.
void ZQDiscScanerController::updateOkButton()
{
    if (!m_okButton || !m_tabView)
        return;
    switch (m_tabView->currentIndex()) {
    case ISOTab:
        m_okButton->setEnabled(!m_isoFilePath.isEmpty());
        break;
    case FolderTab:
        m_okButton->setEnabled(!m_dvdFolderPath.isEmpty());
        break;
    default:
        m_okButton->setEnabled(m_isReadHaveDVD);
        break;
    }
}

void ZQDiscScanerController::onTabChanged(int tab)
{
    // The scan waits for the event loop, so the tab switch completes first. The "No Disc Found"
    // entry counts as an entry too, so coming back to the tab does not scan again; mount changes
    // do that.
    if (tab == DiscTab && m_discs.isEmpty())
        QTimer::singleShot(0, this, &ZQDiscScanerController::scanDisc);
    updateOkButton();
}

// ---- Discs ----

void ZQDiscScanerController::setMountSources(const QString &mountTable, const QString &sysfsRoot)
{
    // No scan happens here. If the sheet is open, the next poll compares the new table with the
    // text kept from the old one and scans when they differ.
    m_mountTable = mountTable;
    m_sysfsRoot = sysfsRoot;
    startMountWatch();
}

void ZQDiscScanerController::startMountWatch()
{
    // The constructor and setMountSources() both come through here, so an earlier watch is taken
    // down first, the notifier before its descriptor. If the table cannot be opened, there is no
    // notifier and changes are noticed only by the poll.
    delete m_mountNotifier;
    m_mountNotifier = nullptr;
    if (m_mountFd >= 0)
        ::close(m_mountFd);
    m_mountFd = -1;
    // The kernel flags the mount table with POLLPRI at every mount and unmount; a plain file
    // never signals, and the poll covers it.
    m_mountFd = ::open(QFile::encodeName(m_mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (m_mountFd < 0)
        return;
    // The exception type is the one that Qt maps to POLLPRI; a read notifier would fire without
    // end, as the table is always readable.
    m_mountNotifier = new QSocketNotifier(m_mountFd, QSocketNotifier::Exception, this);
    connect(m_mountNotifier, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end acknowledges the change.
        char buffer[4096];
        ::lseek(m_mountFd, 0, SEEK_SET);
        while (::read(m_mountFd, buffer, sizeof buffer) > 0) {
        }
        KWLog("Mounted volumes changed.");
        // The text is stored before the scan so that the poll timer does not take the same change
        // for a new one.
        m_lastMountTableText = readMountTable();
        scanDisc();
    });
}

QByteArray ZQDiscScanerController::readMountTable() const
{
    // A table that cannot be read gives an empty text, so it counts as a change once and then as
    // unchanged while it stays unreadable.
    QFile file(m_mountTable);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ZQDiscScanerController::onMountTableMaybeChanged()
{
    // The whole text is compared, so a mount that has nothing to do with discs also causes a scan.
    const QByteArray text = readMountTable();
    if (text == m_lastMountTableText)
        return;
    m_lastMountTableText = text;
    scanDisc();
}

void ZQDiscScanerController::scanDisc()
{
    // The mount notifier can bring control here before a sheet was ever shown, when the combo box
    // does not exist yet.
    ensurePanels();
    const auto found = ZQDVDUtilities::getMountedDiscs(m_mountTable, m_sysfsRoot);
    if (!found.isEmpty()) {
        m_discs = found;
        m_isReadHaveDVD = true;
    } else {
        // The placeholder keeps m_discs and the rows of the combo box parallel, so a row number is
        // also an index into m_discs. The flag set to false keeps makeChoose() from using it as a
        // source.
        auto none = ZQDVDSourceInfo::sourceInfo();
        none->setName(tr("No Disc Found"));
        m_discs = {none};
        m_isReadHaveDVD = false;
    }
    const QSignalBlocker block(m_chooseList);
    m_chooseList->clear();
    for (const auto &disc : std::as_const(m_discs))
        m_chooseList->addItem(disc->name());
    // On the other tabs OK depends on a path, which a scan must not override.
    if (m_tabView && m_tabView->currentIndex() == DiscTab)
        m_okButton->setEnabled(m_isReadHaveDVD);
    // Each scan goes back to the first row: if the second disc was chosen and another volume is
    // mounted, the first is selected again.
    selectDisc(0);
}

// Called for a choice by the user, when the combo box already shows the row, and by scanDisc(),
// when it may not. Only the second case needs the box to be moved.
void ZQDiscScanerController::selectDisc(int index)
{
    m_selectedDiscIndex = index;
    if (m_chooseList && m_chooseList->currentIndex() != index && index < m_chooseList->count()) {
        const QSignalBlocker block(m_chooseList);
        m_chooseList->setCurrentIndex(index);
    }
}

// ---- Choosing folders and images ----

void ZQDiscScanerController::browseToSelectDVDFolder()
{
    // open() returns at once and the choice arrives later through fileSelected. Cancelling emits
    // no such signal, so the path chosen before stays as it was.
    auto *dialog = new QFileDialog(m_dvdLoadPanel, tr("Choose a DVD Folder"));
    dialog->setObjectName(QStringLiteral("dvdFolderOpenPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, &ZQDiscScanerController::browseDVDFolderPanelDidEnd);
    dialog->open();
}

void ZQDiscScanerController::browseToSelectISOFile()
{
    auto *dialog = new QFileDialog(m_dvdLoadPanel, tr("Choose an ISO Image"));
    dialog->setObjectName(QStringLiteral("isoOpenPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(tr("ISO images (*.iso *.ISO)"));
    connect(dialog, &QFileDialog::fileSelected, this, &ZQDiscScanerController::browseISOPanelDidEnd);
    dialog->open();
}

void ZQDiscScanerController::browseDVDFolderPanelDidEnd(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    // Choosing either the DVD folder or the VIDEO_TS inside it works. A folder that is neither
    // brings the alert and leaves the earlier path in place.
    const QString folder = dvdFolderOf(QFileInfo(chosen).absoluteFilePath());
    if (folder.isEmpty()) {
        showFailureAlert();
        return;
    }
    m_dvdFolderPath = folder;
    showChosenPath(m_dvdFolderPathField, folder);
}

// The caller stores the path in its member first: filling the field does not run the edit handler,
// and updateOkButton() looks at the member, not at the text.
void ZQDiscScanerController::showChosenPath(QLineEdit *field, const QString &path)
{
    // The path chosen is at hand in its field, and Return there takes OK, the default button.
    if (field) {
        field->setText(path);
        field->setFocus();
    }
    updateOkButton();
}

void ZQDiscScanerController::dvdFolderFieldEdited(const QString &text)
{
    // Typed or pasted: OK follows whether the text names a DVD folder; no alert while typing.
    m_dvdFolderPath = dvdFolderOf(text.trimmed());
    updateOkButton();
}

// Returns the folder that holds VIDEO_TS, or an empty string. "/films/Alien/VIDEO_TS/" is cleaned,
// its last part matches and the result is "/films/Alien"; "/films/Alien" is returned as it is when
// it has a VIDEO_TS directory. Relative paths are refused, so the result does not depend on the
// working directory. The name is compared with its exact case.
QString ZQDiscScanerController::dvdFolderOf(const QString &chosen)
{
    if (chosen.isEmpty() || !QDir::isAbsolutePath(chosen))
        return QString();
    const QString folder = QDir::cleanPath(chosen);
    if (lastPathComponent(folder) == QLatin1String("VIDEO_TS") && QFileInfo(folder).isDir())
        return QFileInfo(folder).path();
    return QFileInfo(folder + QStringLiteral("/VIDEO_TS")).isDir() ? folder : QString();
}

void ZQDiscScanerController::browseISOPanelDidEnd(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    m_isoFilePath = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    showChosenPath(m_isoPathField, m_isoFilePath);
}

void ZQDiscScanerController::isoFieldEdited(const QString &text)
{
    // Typed or pasted: OK follows whether the text names an image file.
    m_isoFilePath = isoImageOf(text.trimmed());
    updateOkButton();
}

QString ZQDiscScanerController::isoImageOf(const QString &typed)
{
    // An image is read as one only by its extension ("iso" in any case); anything else would be
    // taken for a DVD folder.
    if (typed.isEmpty() || !QDir::isAbsolutePath(typed))
        return QString();
    const QFileInfo file(QDir::cleanPath(typed));
    // suffix() is the part after the last dot, so "Alien.disc1.ISO" passes as an image, while a
    // directory named "Alien.iso" is refused by isFile().
    if (!file.isFile() || file.suffix().compare(QLatin1String("iso"), Qt::CaseInsensitive) != 0)
        return QString();
    return file.absoluteFilePath();
}

// ---- OK and Cancel ----

void ZQDiscScanerController::makeChoose()
{
    if (!m_tabView)
        return;
    // The source is fixed now: a rescan before the analysis starts cannot change it.
    std::shared_ptr<ZQDVDSourceInfo> source;
    switch (m_tabView->currentIndex()) {
    case DiscTab:
        KWLog("-->user add disc");
        // The flag rules out the "No Disc Found" entry, and the range test an index that no longer
        // fits the list.
        if (m_isReadHaveDVD && m_selectedDiscIndex >= 0 && m_selectedDiscIndex < m_discs.size())
            source = m_discs.at(m_selectedDiscIndex);
        break;
    case ISOTab:
        KWLog("-->user add iso:%@", m_isoFilePath);
        if (!m_isoFilePath.isEmpty())
            source = ZQDVDSourceInfo::sourceInfoWithPath(m_isoFilePath);
        break;
    case FolderTab:
        KWLog("-->user add dvd folder:%@", m_dvdFolderPath);
        if (!m_dvdFolderPath.isEmpty())
            source = ZQDVDSourceInfo::sourceInfoWithPath(m_dvdFolderPath);
        break;
    default:
        break;
    }
    // The paths can be cleared from here on because the source object has been made from them
    // already.
    endSourceSheet();
    clearPaths();
    // Counts the wait between the two sheets as a running analysis. The callback takes this count
    // back and startAnalysis() adds its own within the same call.
    ++m_runningAnalyses;
    QTimer::singleShot(kSheetSwapDelayMs, this, [this, source] {
        --m_runningAnalyses;
        showProgressSelector();
        if (!source) {
            // Nothing to read: the progress sheet closes again and no load is announced.
            endProgressSheet();
            return;
        }
        startAnalysis({source}, true);
    });
}

void ZQDiscScanerController::cancelChoose()
{
    endSourceSheet();
    clearPaths();
}

// ---- Dropped sources ----

void ZQDiscScanerController::loadDVDFoldersProgressWithoutOpenPanel(QWidget *window, const QStringList &paths,
                                                                    std::shared_ptr<ZQAction> action)
{
    // Dropped folders and dropped images share one path: only the path is handed to
    // sourceInfoWithPath(), and nothing here tells it which kind it is.
    loadPathsWithoutOpenPanel(window, paths, std::move(action));
}

void ZQDiscScanerController::loadISOsProgressWithoutOpenPanel(QWidget *window, const QStringList &paths,
                                                              std::shared_ptr<ZQAction> action)
{
    loadPathsWithoutOpenPanel(window, paths, std::move(action));
}

void ZQDiscScanerController::loadPathsWithoutOpenPanel(QWidget *window, const QStringList &paths,
                                                       std::shared_ptr<ZQAction> action)
{
    ensurePanels();
    m_actionForFinish = std::move(action);
    m_attenchWindow = window;
    showProgressSelector();
    QList<std::shared_ptr<ZQDVDSourceInfo>> sources;
    // Relative paths are made absolute, and a path for which no source object comes back is
    // skipped without an alert.
    for (const QString &path : paths)
        if (auto source = ZQDVDSourceInfo::sourceInfoWithPath(QDir::cleanPath(QFileInfo(path).absoluteFilePath())))
            sources.append(source);
    // Even with an empty list the worker runs: it ends the progress sheet and announces the load,
    // unlike OK without a source, which announces nothing.
    startAnalysis(sources, false);
}

// ---- Progress sheet ----

void ZQDiscScanerController::showProgressSelector()
{
    ensurePanels();
    if (m_progressPanel->parentWidget() != m_attenchWindow.data())
        m_progressPanel->setParent(m_attenchWindow, m_progressPanel->windowFlags() | Qt::Sheet);
    m_progressPanel->setWindowModality(Qt::WindowModal);
    m_progressPanel->open();
    // A range of 0 to 0 makes the bar show a busy indicator, as the analysis reports no
    // percentage. The panel is the timer's context, so the callback is dropped once the destructor
    // has deleted the panel.
    QTimer::singleShot(kSheetSwapDelayMs, m_progressPanel, [this] {
        if (m_progress)
            m_progress->setRange(0, 0);
    });
}

void ZQDiscScanerController::endProgressSheet()
{
    if (!m_progressPanel)
        return;
    // The bar and the label go back to their first state, so the next run does not open with the
    // name of the last source.
    m_progressPanel->hide();
    m_progress->setRange(0, 1);
    m_analysisLabel->setText(tr("Loading DVD ..."));
}

void ZQDiscScanerController::showFailureAlert()
{
    // Free-standing: not attached to a window.
    auto *alert = new QMessageBox(QMessageBox::Critical, KWBundleName(), tr("Read DVD Structure Failed!"),
                                  QMessageBox::Ok);
    alert->setObjectName(QStringLiteral("dvdReadFailedAlert"));
    alert->setInformativeText(tr("Please check the input DVD and try again."));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Drops the entries of alerts that have been closed and deleted, so the list does not grow.
    // open() does not block, so several alerts can stand at once when several sources fail.
    m_alerts.removeAll(QPointer<QMessageBox>());
    m_alerts.append(alert);
    alert->open();
}

void ZQDiscScanerController::runAtMainThreadAndAddNode(const std::shared_ptr<KWDVDNode> &node)
{
    KWLog("%@", QStringLiteral("runAtMainThreadAndAddNode"));
    // The action is looked up when the node arrives, not when its analysis began, so the one set
    // by the latest opening receives it.
    if (m_actionForFinish)
        m_actionForFinish->exeWithObject(std::shared_ptr<ZQBasicMediaNode>(node));
}

void ZQDiscScanerController::sendNotificationOnMainThread()
{
    // The timer belongs to this object, so destroying the controller within the delay cancels both
    // the notification and the signal.
    QTimer::singleShot(kNotificationDelayMs, this, [this] {
        KWNotificationCenter::defaultCenter().post(kKWMediaFileLoadFinishedNotification, {},
                                                   {{kKWMediaLoadTypeKey, kKWMediaLoadTypeDVD}});
        Q_EMIT loadFinished();
    });
}

// ---- The analysis ----

void ZQDiscScanerController::startAnalysis(QList<std::shared_ptr<ZQDVDSourceInfo>> sources, bool initialPause)
{
    // Raised here and lowered in a gate callback, never on the worker itself.
    ++m_runningAnalyses;
    // The worker gets its own pointer to the gate, because it must not read m_gate once the
    // controller may be gone.
    std::shared_ptr<KWMainThreadGate> gate = m_gate;
    // Translated before the thread starts; the worker only fills in the name, so "/media/ALIEN"
    // shows as "Analyzing ALIEN, Please wait...".
    const QString analysingFormat = tr("Analyzing %1, Please wait...");
    // Counted before the thread exists, so runningWorkers() cannot miss one that was started but
    // has not run yet.
    ++g_runningWorkers;
    std::thread([this, gate, sources = std::move(sources), initialPause, analysingFormat] {
        // Lowers the count on every way out of the thread, the early returns included.
        struct Running {
            ~Running() { --g_runningWorkers; }
        } running;
        if (initialPause)
            std::this_thread::sleep_for(std::chrono::milliseconds(kAnalysisPauseMs));
        for (const auto &source : sources) {
            // A closed gate stops the worker between two sources; a read already under way is not
            // interrupted.
            if (gate->isClosed())
                return;
            const QString label = analysingFormat.arg(lastPathComponent(source->path()));
            gate->runLater([this, label] {
                if (m_analysisLabel)
                    m_analysisLabel->setText(label);
            });
            // Runs on the worker, possibly after the controller is destroyed, so this call and
            // what it calls must keep off members and widgets. A source that fails brings an alert
            // and the loop goes on to the next.
            std::shared_ptr<KWDVDNode> node = analyseSource(source);
            if (node)
                gate->runLater([this, node] { runAtMainThreadAndAddNode(node); });
            else
                gate->runLater([this] { showFailureAlert(); });
        }
        // Waiting here puts the end of the progress sheet before the notification. A false result
        // ends the worker without announcing the load.
        if (!gate->runAndWait([this] {
                endProgressSheet();
                --m_runningAnalyses;
            }))
            return;
        gate->runAndWait([this] { sendNotificationOnMainThread(); });
    }).detach();
}

std::shared_ptr<KWDVDNode> ZQDiscScanerController::analyseSource(const std::shared_ptr<ZQDVDSourceInfo> &source)
{
    if (!source)
        return nullptr;
    const std::optional<QVariantMap> structure = ZQDVDUtilities::readDVDIFODevice(source->path(), source->devicePath());
    if (!structure)
        return nullptr;
    const KWDVDTitleList titles = structure->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>();
    // This also corrects the flags on the titles, which the node is then built from, so it comes
    // before the node.
    const int mainTitle = checkMainTitle(titles);
    std::shared_ptr<KWDVDNode> node = KWDVDNode::dvdNodeWithDataSourceInfo(titles, source);
    // A title's index is its own number, not its place in the list, while the selection is set by
    // place. With titles numbered 1, 2 and 3 and main title 3, the position becomes 2; if none
    // matches, it stays 0.
    int position = 0;
    for (int i = 0; i < titles.size(); ++i)
        if (titles.at(i)->index() == mainTitle)
            position = i;
    node->setTitleSelected(position);
    KWLog("convert DVD dictionary to KWDVDNode");
    if (const auto subtitle = loadDVDExtraSubtitleAtPath(*source)) {
        // One track object shared by every title.
        for (const auto &title : node->titles())
            title->subtitleTracks().append(subtitle);
    }
    KWLog("add DVD Node to user interface.");
    return node;
}

// Picks the main title, returns its index and leaves at most one title marked, changing the shared
// title objects as it goes. When several are marked, the last one wins and the others are unmarked
// and unselected. When none is marked, the longest is marked and selected.
int ZQDiscScanerController::checkMainTitle(const KWDVDTitleList &titles)
{
    KWLog("DVD has %d titles", static_cast<int>(titles.size()));
    QList<std::shared_ptr<KWDVDTitle>> marked;
    int longestLength = 0;
    int longestPosition = 0;
    for (int i = 0; i < titles.size(); ++i) {
        const auto &title = titles.at(i);
        if (title->isMainTitle()) {
            marked.append(title);
            KWLog("Detected main title index:%d", title->index());
        }
        // A strict comparison keeps the first of equally long titles: lengths 300, 5400 and 5400
        // select position 1. If all lengths are 0, position 0 remains.
        if (title->length() > longestLength) {
            longestLength = title->length();
            longestPosition = i;
        }
    }
    if (!marked.isEmpty()) {
        const auto main = marked.last();
        if (marked.size() > 1) {
            KWLog("Found multiple main titles, only select main title at index: %d", main->index());
            for (const auto &other : std::as_const(marked)) {
                if (other == main)
                    continue;
                KWLog("Unselect title index:%d", other->index());
                other->setIsMainTitle(false);
                other->setIsSelected(false);
            }
        }
        return main->index();
    }
    // Must come before the lookup of the longest title, which would read past the end of an empty
    // list.
    if (titles.isEmpty()) {
        KWLog("No main title, by default select longest duration title: %d", 0);
        return 0;
    }
    const auto &longest = titles.at(longestPosition);
    KWLog("No main title, by default select longest duration title: %d", longest->index());
    longest->setIsSelected(true);
    longest->setIsMainTitle(true);
    return longest->index();
}

// Looks for an .srt file beside the source, not inside it, whose name starts with the source's
// base name in any case. For "/films/Alien.iso" the folder is "/films" and the base "alien", so
// "Alien.srt" and "Aliens.srt" both match; the first in byte order, "Alien.srt", is taken. Discs
// get no such subtitle.
std::shared_ptr<KWDVDTExtSubtitle> ZQDiscScanerController::loadDVDExtraSubtitleAtPath(const ZQDVDSourceInfo &source)
{
    if (source.sourceType() != kZQDVDSourceFolder && source.sourceType() != kZQDVDSourceImage)
        return nullptr;
    const QString cleaned = QDir::cleanPath(source.path());
    const QFileInfo info(cleaned);
    const QString folder = info.path();
    // The root directory has nothing beside it to search.
    if (folder.isEmpty() || cleaned == QLatin1String("/"))
        return nullptr;
    const QString base = withoutExtension(info.fileName()).toLower();
    // Left unsorted because the sort below sets the order that decides between several matches.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Byte order of the names, as they are stored.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QFile::encodeName(a) < QFile::encodeName(b); });
    for (const QString &name : std::as_const(names)) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Skips names without a dot and a file called just ".srt", which has no base name to
        // compare.
        if (dot <= 0 || name.mid(dot + 1).compare(QLatin1String("srt"), Qt::CaseInsensitive) != 0)
            continue;
        // A plain prefix test: "*", "?" or "\" in the base name are ordinary characters.
        if (!name.left(dot).toLower().startsWith(base))
            continue;
        return KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(folder + QLatin1Char('/') + name);
    }
    return nullptr;
}

// ---- Widgets of the sheet ----

QDialog *ZQDiscScanerController::dvdLoadPanel() const
{
    // This and the accessors below do not build the sheets, so there is no widget to return until
    // ensurePanels() has run.
    return m_dvdLoadPanel;
}

QDialog *ZQDiscScanerController::progressPanel() const
{
    return m_progressPanel;
}

QTabWidget *ZQDiscScanerController::tabView() const
{
    return m_tabView;
}

QComboBox *ZQDiscScanerController::chooseList() const
{
    return m_chooseList;
}

QPushButton *ZQDiscScanerController::okButton() const
{
    return m_okButton;
}

QLineEdit *ZQDiscScanerController::dvdFolderPathField() const
{
    return m_dvdFolderPathField;
}

QLineEdit *ZQDiscScanerController::isoPathField() const
{
    return m_isoPathField;
}

QLabel *ZQDiscScanerController::analysisLabel() const
{
    return m_analysisLabel;
}
