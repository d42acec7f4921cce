/*
 * Builds the preferences sheet, moves values between its widgets and the shared KWAppSetting, and
 * answers static questions about those settings, among them whether an update check is due. Each
 * show fills the widgets anew from the settings. Check boxes, update mode and folders are stored
 * as soon as the user changes them; the audio language alone waits for Done, where it is compared
 * with m_openedAudioIndex. The time of the last check is kept apart, in KWUserDefaults.
 * needToCheckUpdate() only reads it, so updateCheckUpdateTime() has to be called after a check or
 * the same answer comes back.
 */
#include "mainwindow/ZQMainSettingController.h"

#include "Utilities/KWLog.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QTimeZone>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Fetched anew at each use, so no widget handler holds on to a settings object of its own.
std::shared_ptr<KWAppSetting> appSetting()
{
    return KWSetting::shareSetting()->appSetting();
}

} // namespace

// The first text of an entry is what the settings store, the second what the pop-up shows.
// Positions matter: the pop-up is filled in this order and its index leads straight back into the
// table.
const QList<ZQMainSettingController::AudioLanguage> &ZQMainSettingController::audioLanguages()
{
    static const QList<AudioLanguage> table = {
        {QStringLiteral("Chinese"), QStringLiteral("中文")},
        {QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},
        {QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("Espanol"), QStringLiteral("Espanol")},
        {QStringLiteral("Francais"), QStringLiteral("française")},
        {QStringLiteral("Italiano"), QStringLiteral("italiana")},
        {QStringLiteral("Korean"), QStringLiteral("한국어")},
        {QStringLiteral("Latin"), QStringLiteral("Latin")},
        {QStringLiteral("Portugues"), QStringLiteral("Português")},
        {QStringLiteral("Russian"), QStringLiteral("Русский")},
        {QStringLiteral("Thai"), QStringLiteral("ภาษาไทย")},
        {QStringLiteral("Japanese"), QStringLiteral("日本語")},
    };
    return table;
}

int ZQMainSettingController::fallbackAudioIndex()
{
    // The position of English in audioLanguages(), counted from 0 after Chinese and Deutsch. It
    // has to change when an entry is put in front of it.
    return 2;   // English
}

ZQMainSettingController::ZQMainSettingController(QObject *parent) : QObject(parent) {}

ZQMainSettingController::~ZQMainSettingController()
{
    // The panel may have been deleted with the window it was attached to; the QPointer is null
    // then and the delete does nothing.
    delete m_panel.data();
}

// Builds the widgets and their connections once but fills in no settings; that happens at each
// show. When the panel has gone with its window, the next call builds everything again and sets
// the pointers to the new widgets.
void ZQMainSettingController::ensurePanel()
{
    if (m_panel)
        return;
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("settingPanel"));
    panel->setWindowTitle(tr("Preferences"));
    auto *column = new QVBoxLayout(panel);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // Both folder rows come from this one lambda. The field is passed by reference so that the
    // row's QPointer member receives the new widget, and the flag decides which folder the two
    // buttons act on.
    auto folderRow = [this, panel, form](const QString &label, QPointer<QLineEdit> &field, const char *name, bool video) {
        auto *row = new QHBoxLayout;
        field = new QLineEdit(panel);
        field->setObjectName(QString::fromLatin1(name));
        // Typing is not possible, so a path arrives only through the folder dialog and its
        // cleaning step.
        field->setReadOnly(true);
        field->setMinimumWidth(300);
        auto *choose = new QPushButton(tr("Choose..."), panel);
        choose->setObjectName(QString::fromLatin1(name) + QStringLiteral("Choose"));
        auto *open = new QPushButton(tr("Open"), panel);
        open->setObjectName(QString::fromLatin1(name) + QStringLiteral("Open"));
        connect(choose, &QPushButton::clicked, this, [this, video] { chooseFolder(video); });
        connect(open, &QPushButton::clicked, this,
                video ? &ZQMainSettingController::openVideoOutputFolder : &ZQMainSettingController::openSnapshotOutputFolder);
        row->addWidget(field, 1);
        row->addWidget(choose);
        row->addWidget(open);
        form->addRow(label, row);
    };
    folderRow(tr("Output folder:"), m_videoFolder, "videoOutputFolder", true);
    folderRow(tr("Snapshot folder:"), m_snapshotFolder, "snapshotOutputFolder", false);

    // No signal of this pop-up is connected: the choice is read when Done is pressed, and leaving
    // the sheet any other way drops it.
    m_audio = new QComboBox(panel);
    m_audio->setObjectName(QStringLiteral("audioLanguage"));
    for (const AudioLanguage &language : audioLanguages())
        m_audio->addItem(language.shown);
    form->addRow(tr("Preferred audio language:"), m_audio);

    m_shutdown = new QCheckBox(tr("Shut down the computer when conversion is done"), panel);
    m_shutdown->setObjectName(QStringLiteral("shutdownWhenDone"));
    m_openFolder = new QCheckBox(tr("Open the output folder when conversion is done"), panel);
    m_openFolder->setObjectName(QStringLiteral("openFolderWhenDone"));
    m_add2iTunes = new QCheckBox(tr("Add converted files to the music library"), panel);
    m_add2iTunes->setObjectName(QStringLiteral("add2iTunesLib"));
    // No music library on this desktop to hand files to.
    m_add2iTunes->setEnabled(false);
    form->addRow(QString(), m_shutdown);
    form->addRow(QString(), m_openFolder);
    form->addRow(QString(), m_add2iTunes);
    connect(m_shutdown, &QCheckBox::toggled, this, [](bool on) { appSetting()->setIsShutdowWhenDone(on); });
    connect(m_openFolder, &QCheckBox::toggled, this, [](bool on) { appSetting()->setIsOpenFolderWhenDone(on); });
    connect(m_add2iTunes, &QCheckBox::toggled, this, [](bool on) { appSetting()->setIsAdd2iTunesLib(on); });

    m_updateMode = new QComboBox(panel);
    m_updateMode->setObjectName(QStringLiteral("checkUpdateMode"));
    // Each entry carries its mode as item data, so what is stored does not depend on the order of
    // the list. The first entry also stands in for a stored mode the list does not have.
    m_updateMode->addItem(tr("Every time the application starts"), kZQUpdateCheckEveryTime);
    m_updateMode->addItem(tr("Daily"), kZQUpdateCheckDaily);
    m_updateMode->addItem(tr("Weekly"), kZQUpdateCheckWeekly);
    m_updateMode->addItem(tr("Monthly"), kZQUpdateCheckMonthly);
    m_updateMode->addItem(tr("Never"), kZQUpdateCheckNever);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so filling the
    // sheet does not write the mode back.
    connect(m_updateMode, &QComboBox::activated, this,
            [this](int index) { appSetting()->setUpdateCheckMode(m_updateMode->itemData(index).toInt()); });
    form->addRow(tr("Check for updates:"), m_updateMode);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *done = new QPushButton(tr("Done"), panel);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &ZQMainSettingController::settingDone);
    buttons->addWidget(done);
    column->addLayout(buttons);
    m_panel = panel;
}

// Without a panel the index found at the last opening is returned, which onAppSettingDone() then
// sees as unchanged.
int ZQMainSettingController::audioIndex() const
{
    return m_audio ? m_audio->currentIndex() : m_openedAudioIndex;
}

void ZQMainSettingController::showSettingPanelAttench2Window(QWidget *window)
{
    // Has to come first, because everything below dereferences the widgets it makes.
    ensurePanel();
    const auto setting = appSetting();
    m_openedAudioIndex = fallbackAudioIndex();
    const QList<AudioLanguage> &table = audioLanguages();
    for (int i = 0; i < table.size(); ++i)
        if (table[i].stored == setting->audioLanguage())
            m_openedAudioIndex = i;
    const QSignalBlocker blockAudio(m_audio);
    m_audio->setCurrentIndex(m_openedAudioIndex);
    // setChecked() emits toggled when the state changes, and the handlers would write to the
    // settings while these are still being read into the sheet.
    const QSignalBlocker b1(m_shutdown), b2(m_openFolder), b3(m_add2iTunes), b4(m_updateMode);
    m_shutdown->setChecked(setting->isShutdowWhenDone());
    m_openFolder->setChecked(setting->isOpenFolderWhenDone());
    m_add2iTunes->setChecked(setting->isAdd2iTunesLib());
    // findData() gives -1 for a mode that is not listed. The first entry is shown then, but the
    // stored value stays until the user picks one.
    const int mode = m_updateMode->findData(setting->updateCheckMode());
    m_updateMode->setCurrentIndex(mode >= 0 ? mode : 0);
    m_videoFolder->setText(setting->videoOutputDirectory());
    m_snapshotFolder->setText(setting->snapshotDirectory());
    // The flags are passed along because setParent() with a parent alone would clear them and
    // embed the dialog in the window. From here on the window owns the panel.
    if (m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(Qt::WindowModal);
    m_panel->open();
}

void ZQMainSettingController::settingDone()
{
    // The language is stored before accept(), so whoever hears that the dialog finished already
    // finds the new value.
    onAppSettingDone();
    if (m_panel)
        m_panel->accept();
}

void ZQMainSettingController::onAppSettingDone()
{
    const int index = audioIndex();
    // An unchanged index writes nothing. A stored language missing from the table therefore
    // survives Done: it opened as index 2, is still 2, and is not replaced by English. The range
    // test also turns away -1, an empty pop-up selection.
    if (index != m_openedAudioIndex && index >= 0 && index < audioLanguages().size())
        appSetting()->setAudioLanguage(audioLanguages().at(index).stored);
}

void ZQMainSettingController::chooseFolder(bool video)
{
    auto *dialog = new QFileDialog(m_panel, video ? tr("Choose the Output Folder") : tr("Choose the Snapshot Folder"));
    dialog->setObjectName(QStringLiteral("folderOpenPanel"));
    // open() returns at once and no pointer is kept, so the dialog has to delete itself.
    // Cancelling emits no fileSelected, and the folder stays as it was.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this, video](const QString &folder) {
        if (video)
            chooseVideoFolderDidEnd(folder);
        else
            chooseSnapshotFolderDidEnd(folder);
    });
    dialog->open();
}

void ZQMainSettingController::chooseSnapshotFolderDidEnd(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Stored as an absolute path without dot parts or a closing slash: "/home/u/Videos/../Films/"
    // becomes "/home/u/Films".
    const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
    appSetting()->setSnapshotDirectory(cleaned);
    if (m_snapshotFolder)
        m_snapshotFolder->setText(cleaned);
}

void ZQMainSettingController::chooseVideoFolderDidEnd(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
    appSetting()->setVideoOutputDirectory(cleaned);
    if (m_videoFolder)
        m_videoFolder->setText(cleaned);
    // The slot is looked up by name, so a delegate without it is passed over instead of causing a
    // failed call. The queued call runs from the event loop, after the setting and the field have
    // both changed.
    if (m_delegate && m_delegate->metaObject()->indexOfMethod("resetMainAppViewVideoOutputFolder()") >= 0)
        QMetaObject::invokeMethod(m_delegate, "resetMainAppViewVideoOutputFolder", Qt::QueuedConnection);
}

void ZQMainSettingController::openVideoOutputFolder()
{
    KWPlatformActions::shared().openPath(appSetting()->videoOutputDirectory());
}

void ZQMainSettingController::openSnapshotOutputFolder()
{
    KWPlatformActions::shared().openPath(appSetting()->snapshotDirectory());
}

// ---- Class operations ----

bool ZQMainSettingController::shutdownWhenConvert()
{
    return appSetting()->isShutdowWhenDone();
}

bool ZQMainSettingController::openFolderWithConvert()
{
    return appSetting()->isOpenFolderWhenDone();
}

bool ZQMainSettingController::add2iTunesLib()
{
    return appSetting()->isAdd2iTunesLib();
}

int ZQMainSettingController::checkUpdateModeValue()
{
    return appSetting()->updateCheckMode();
}

QDateTime ZQMainSettingController::lastCheckUpdateTime()
{
    const QVariant stored = KWUserDefaults::standardUserDefaults().objectForKey(kZQLastCheckUpdateTimeKey);
    const QDateTime time = stored.toDateTime();
    if (stored.isValid() && time.isValid())
        return time;
    // Ten seconds into 1970 stands for no usable stored time. It is a valid date, so callers need
    // no special case, and the daily and monthly modes see a different day and month and report a
    // check as due.
    return QDateTime::fromSecsSinceEpoch(10, Qt::UTC);
}

void ZQMainSettingController::setLastCheckUpdateTime(const QDateTime &time)
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    defaults.setObject(kZQLastCheckUpdateTimeKey, time);
    defaults.synchronize();
}

void ZQMainSettingController::updateCheckUpdateTime()
{
    setLastCheckUpdateTime(QDateTime::currentDateTime());
}

bool ZQMainSettingController::needToCheckUpdate(const QDateTime &now)
{
    const int mode = checkUpdateModeValue();
    if (mode == kZQUpdateCheckNever)
        return false;
    // Both times are made local so that days change at the user's midnight: in daily mode a check
    // at 23:50 makes the next one due at 00:10, twenty minutes later.
    const QDateTime last = lastCheckUpdateTime().toLocalTime();
    const QDateTime current = now.toLocalTime();
    switch (mode) {
    case kZQUpdateCheckDaily:
        return last.date() != current.date();
    case kZQUpdateCheckWeekly:
        // The week number alone, not the year: week 12 of two years counts as the same week.
        return last.date().weekNumber() != current.date().weekNumber();
    case kZQUpdateCheckMonthly:
        // The year counts here, so March of one year and March of the next are different months.
        return last.date().year() != current.date().year() || last.date().month() != current.date().month();
    default:
        // Reached for the every-time mode and for a value the switch does not know, which matches
        // the first entry the sheet shows for such a value.
        return true;
    }
}

// ---- Widgets of the sheet ----

QDialog *ZQMainSettingController::settingPanel() const
{
    // Null until the sheet was first shown, and again after its window was destroyed; the widget
    // getters below behave the same way.
    return m_panel;
}

QComboBox *ZQMainSettingController::audioPopUp() const
{
    return m_audio;
}

QComboBox *ZQMainSettingController::updateModePopUp() const
{
    return m_updateMode;
}

QCheckBox *ZQMainSettingController::shutdownBox() const
{
    return m_shutdown;
}

QCheckBox *ZQMainSettingController::openFolderBox() const
{
    return m_openFolder;
}

QCheckBox *ZQMainSettingController::add2iTunesBox() const
{
    return m_add2iTunes;
}

QLineEdit *ZQMainSettingController::videoFolderField() const
{
    return m_videoFolder;
}

QLineEdit *ZQMainSettingController::snapshotFolderField() const
{
    return m_snapshotFolder;
}
