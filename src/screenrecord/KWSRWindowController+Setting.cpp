// The screen recorder's options sheet: every change is stored in the screen setting at once,
// except the sound input, which only this window remembers.

#include "screenrecord/KWSRWindowController.h"

#include "screenrecord/KWScreenRecorder.h"
#include "settings/KWScreenRecorderSetting.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The sliders and steppers clamp to these limits: a stored frame rate of 90 puts the slider at 60.
constexpr int kFramerateMin = 1;
constexpr int kFramerateMax = 60;
constexpr int kCountDownMin = 1;
constexpr int kCountDownMax = 60;

} // namespace

// Order and count must stay as they are, because the row in the menu is the preset index that gets
// stored. Each title is compared with a literal so that the translation tools can find the
// strings; a title without a match is shown untranslated.
QStringList KWSRWindowController::presetMenuTitles()
{
    QStringList titles = KWScreenRecorder::presetTitles();
    for (QString &title : titles) {
        if (title == QLatin1String("Low"))
            title = tr("Low");
        else if (title == QLatin1String("Medium"))
            title = tr("Medium");
        else if (title == QLatin1String("High"))
            title = tr("High");
        else if (title == QLatin1String("320x240"))
            title = tr("320x240");
        else if (title == QLatin1String("Photo"))
            title = tr("Photo");
    }
    return titles;
}

void KWSRWindowController::onSettingClick()
{
    showSettingPannel();
}

void KWSRWindowController::showSettingPannel()
{
    // The sheet is built on first use and kept. Later calls only reload its values, so changes
    // made elsewhere show up on the next opening.
    if (!m_settingPannel) {
        auto *panel = new QDialog(m_window);
        panel->setObjectName(QStringLiteral("settingPannel"));
        panel->setWindowTitle(tr("Options"));
        panel->setWindowModality(Qt::WindowModal);
        auto *column = new QVBoxLayout(panel);
        auto *form = new QFormLayout;
        column->addLayout(form);

        m_presetMenu = new QComboBox(panel);
        m_presetMenu->setObjectName(QStringLiteral("sessionPreset"));
        // activated comes only from a choice by the user, so refilling the menu in
        // initializeSettings() stores nothing.
        connect(m_presetMenu, &QComboBox::activated, this, &KWSRWindowController::onSesionPresetChanged);
        form->addRow(tr("Quality:"), m_presetMenu);

        auto *framerateRow = new QHBoxLayout;
        m_framerateSlider = new QSlider(Qt::Horizontal, panel);
        m_framerateSlider->setObjectName(QStringLiteral("maxframerateSlider"));
        // The range has to be set before the connection. It lifts the slider from 0 to 1, and that
        // valueChanged would otherwise store a frame rate of 1 and reach for a label that does not
        // exist yet.
        m_framerateSlider->setRange(kFramerateMin, kFramerateMax);
        connect(m_framerateSlider, &QSlider::valueChanged, this, &KWSRWindowController::onMaxFramerateChanged);
        m_framerateField = new QLabel(panel);
        m_framerateField->setObjectName(QStringLiteral("maxframerateField"));
        // Room for three digits keeps the slider from changing its length when the number goes
        // from 9 to 10.
        m_framerateField->setMinimumWidth(m_framerateField->fontMetrics().horizontalAdvance(QStringLiteral("000")));
        framerateRow->addWidget(m_framerateSlider, 1);
        framerateRow->addWidget(m_framerateField);
        framerateRow->addWidget(new QLabel(tr("fps"), panel));
        form->addRow(tr("Maximum frame rate:"), framerateRow);

        m_audioMenu = new QComboBox(panel);
        m_audioMenu->setObjectName(QStringLiteral("audioDevices"));
        m_audioMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        connect(m_audioMenu, &QComboBox::activated, this, &KWSRWindowController::onAudioDeviceChanged);
        form->addRow(tr("Sound:"), m_audioMenu);

        auto *folderRow = new QHBoxLayout;
        m_targetFolderField = new QLineEdit(panel);
        m_targetFolderField->setObjectName(QStringLiteral("targetFolder"));
        // The folder changes only through the browse dialog, so no half-typed path is ever stored.
        m_targetFolderField->setReadOnly(true);
        m_targetFolderField->setMinimumWidth(260);
        auto *browse = new QPushButton(tr("Browse..."), panel);
        browse->setObjectName(QStringLiteral("browseButton"));
        connect(browse, &QPushButton::clicked, this, &KWSRWindowController::onBrowseOutputFolder);
        folderRow->addWidget(m_targetFolderField, 1);
        folderRow->addWidget(browse);
        form->addRow(tr("Save to:"), folderRow);

        auto *countRow = new QHBoxLayout;
        m_countdownField = new QLabel(panel);
        m_countdownField->setObjectName(QStringLiteral("countdownField"));
        m_countStepper = new QSpinBox(panel);
        m_countStepper->setObjectName(QStringLiteral("countStepper"));
        // Set before connecting for the same reason as the slider's range: the step from 0 to 1
        // would overwrite the stored countdown.
        m_countStepper->setRange(kCountDownMin, kCountDownMax);
        m_countStepper->setSuffix(tr(" s"));
        connect(m_countStepper, &QSpinBox::valueChanged, this, &KWSRWindowController::onCoutDownStepperChanged);
        countRow->addWidget(m_countStepper);
        countRow->addStretch(1);
        form->addRow(tr("Countdown:"), countRow);
        m_countdownField->hide();   // the stepper shows the number itself

        // Builds a check box that stores its state when clicked. It uses clicked and not toggled,
        // because setChecked() in initializeSettings() would set off toggled and write back what
        // was just read. The callback is copied into the connection, so it outlives this local
        // helper.
        auto check = [&](const char *name, const QString &text, std::function<void(bool)> store) {
            auto *box = new QCheckBox(text, panel);
            box->setObjectName(QString::fromLatin1(name));
            connect(box, &QCheckBox::clicked, this, [store](bool on) { store(on); });
            column->addWidget(box);
            return box;
        };
        // The setting is fetched at each click and not captured, so the change goes to whichever
        // one is current then.
        m_captureMouseBox = check("captureMouse", tr("Show the mouse pointer"),
                                  [this](bool on) { screenSetting()->setCaptureMouse(on); });
        m_openRecordMovieBox = check("openRecordMovie", tr("Open the recording when it is finished"),
                                     [this](bool on) { screenSetting()->setOpenRecordMovie(on); });
        m_addToConvertListBox = check("addToConvertList", tr("Add the recording to the conversion list"),
                                      [this](bool on) { screenSetting()->setAddToConvertList(on); });

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(tr("Cancel"), panel);
        auto *ok = new QPushButton(tr("OK"), panel);
        ok->setDefault(true);
        // Every change is already stored: both end the sheet.
        connect(cancel, &QPushButton::clicked, panel, &QDialog::reject);
        connect(ok, &QPushButton::clicked, panel, &QDialog::accept);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        m_settingPannel = panel;
    }
    initializeSettings();
    refreshAudioDevices();
    // open() returns at once and does not wait for the sheet to close; the handlers do their work
    // while it is up.
    m_settingPannel->open();
}

// Copies the stored setting into the widgets without storing anything back. The sheet must have
// been built, as the widgets are used unchecked.
void KWSRWindowController::initializeSettings()
{
    const std::shared_ptr<KWScreenRecorderSetting> setting = screenSetting();
    m_presetMenu->clear();
    m_presetMenu->addItems(presetMenuTitles());
    // A stored index past the last preset selects no row at all instead of a wrong one, and the
    // stored value is left alone.
    m_presetMenu->setCurrentIndex(int(setting->sessionPresetIndex()) < KWScreenRecorder::kPresetCount
                                      ? int(setting->sessionPresetIndex())
                                      : -1);
    buildAudioDeviceMenu();
    const int framerate = int(setting->maxFramerate());
    {
        // setValue() emits valueChanged for changes made by code too. Unblocked, a stored 90 would
        // be clamped to 60 and written back just by opening the sheet.
        const QSignalBlocker blocker(m_framerateSlider);
        m_framerateSlider->setValue(framerate);
    }
    m_framerateField->setText(QString::number(framerate));
    m_targetFolderField->setText(setting->targetFolder());
    {
        // Blocked likewise: a stored 0 is shown as 1 but not saved as 1.
        const QSignalBlocker blocker(m_countStepper);
        m_countStepper->setValue(int(setting->countDown()));
    }
    m_countdownField->setText(QString::number(setting->countDown()));
    m_captureMouseBox->setChecked(setting->captureMouse());
    m_openRecordMovieBox->setChecked(setting->openRecordMovie());
    m_addToConvertListBox->setChecked(setting->addToConvertList());
}

// Refills the menu from m_audioDevices and selects the chosen device again. Without a sheet there
// is no menu and nothing to do.
void KWSRWindowController::buildAudioDeviceMenu()
{
    if (!m_audioMenu)
        return;
    m_audioMenu->clear();
    const auto add = [this](const KWAudioDeviceMenuItem &item) { m_audioMenu->addItem(item.title, item.audioDevUniqueID); };
    add({tr("None"), QString()});   // no identifier: no sound
    m_audioMenu->insertSeparator(1);
    // Row 0 is None and row 1 the separator, so devices start at row 2. If the second of two
    // devices is chosen, the menu holds four rows after adding it and current becomes 3. Without a
    // match None is shown.
    int current = 0;
    for (const KWCaptureDevice &device : m_audioDevices) {
        add({device.localizedName, device.uniqueID});
        // The null test matters because a null string equals an empty one: with no sound chosen, a
        // device with an empty identifier would match.
        if (!m_selectedAudioDevUniqueID.isNull() && device.uniqueID == m_selectedAudioDevUniqueID)
            current = m_audioMenu->count() - 1;
    }
    m_audioMenu->setCurrentIndex(current);
}

void KWSRWindowController::onSesionPresetChanged(int index)
{
    // An index of -1 means no selection; cast to unsigned it would be stored as a huge number.
    if (index < 0 || index >= KWScreenRecorder::kPresetCount)
        return;
    screenSetting()->setSessionPresetIndex(unsigned(index));
    // A recorder that already exists is told directly as well; without one the choice is only
    // stored.
    if (m_recorder)
        m_recorder->setSessionPreset(index);
}

void KWSRWindowController::onMaxFramerateChanged(int value)
{
    m_framerateField->setText(QString::number(value));
    // The lower bound keeps zero out of the setting, and a negative value from turning into a huge
    // unsigned one.
    screenSetting()->setMaxFramerate(unsigned(std::max(value, 1)));
}

void KWSRWindowController::onAudioDeviceChanged(int index)
{
    const QVariant id = m_audioMenu->itemData(index);
    // A row without data gives a null string, which stands for no sound just as None does.
    // buildAudioDeviceMenu() compares this value with the devices to find the row again.
    m_selectedAudioDevUniqueID = id.isValid() ? id.toString() : QString();
}

void KWSRWindowController::onCoutDownStepperChanged(int value)
{
    screenSetting()->setCountDown(unsigned(value));
    m_countdownField->setText(QString::number(value));
}

void KWSRWindowController::onBrowseOutputFolder()
{
    // The dialog belongs to the sheet when there is one, else to the recorder window, and blocks
    // just that window. The cast gives both branches a common type.
    QWidget *parent = m_settingPannel ? static_cast<QWidget *>(m_settingPannel) : m_window.data();
    auto *panel = new QFileDialog(parent, tr("Choose the recording folder"), screenSetting()->targetFolder());
    // Each click makes a new dialog that deletes itself when closed; no pointer to it is kept.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowModality(Qt::WindowModal);
    // Sent only when the user accepts, so cancelling leaves the folder unchanged.
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        // Stored absolute and tidied: /home/me/Videos/../Movies/ becomes /home/me/Movies.
        const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        screenSetting()->setTargetFolder(folder);
        if (m_targetFolderField)
            m_targetFolderField->setText(folder);
    });
    panel->open();
}
