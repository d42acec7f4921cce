/*
 * Runs the profile settings dialog for one media item. setMediaNode takes a private copy of the
 * item's profile into m_parser, and beginSheetAtWindow then shows the panel, so the item has to be
 * set first. A choice in the panel goes through a setter into that copy and ends in
 * profileChanged, which makes refreshControls reread the values into the controls. OK records the
 * copy and hands it to the item; the other ways out drop it. The bitrate list depends on profile,
 * item and output size together, so it is rebuilt on entry and, in constant bitrate mode, when the
 * size changes.
 */
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"

#include "CustomerTable/ZQCustomizeButton.h"
#include "Utilities/KWFormat.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/UXDigitalNumberFormater.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "convertAndProfile/ProfilePanel/ZQNumberComboBox.h"
#include "convertAndProfile/ProfilePanel/ZQProfileButton.h"
#include "convertAndProfile/ProfilePanel/ZQProfileValueTransformers.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWFileNode.h"
#include "model/KWProfileProtocol.h"
#include "model/KWVideoEditProtocol.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWNotificationCenter.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Shown in the bitrate field while the model is not constant. It is display text only:
// setBitrateValue refuses to store anything in that mode.
const QString kSmartMatch = QStringLiteral("Smart Match");
// The table rows refresh this long after OK, when the sheet has gone.
constexpr int kRefreshRowsDelayMs = 250;

// Width and height of a size text "WxH"; only a text of exactly two parts gives a size.
std::optional<QSize> splitSizeText(const QString &text)
{
    // "1280x720" gives 1280 by 720, while a text without an "x" gives one part and so no size. A
    // part that is not a number counts as 0, so a returned size can still hold zeros.
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    return QSize(parts.at(0).toInt(), parts.at(1).toInt());
}

// These three helpers let a profile lack a setting. Callers pass a null pointer when there is no
// profile or no such setting; reading then gives an empty result and writing does nothing.
template <class Setting>
QStringList valuesOf(const std::shared_ptr<Setting> &setting)
{
    return setting ? setting->values() : QStringList();
}

template <class Setting>
QString currentOf(const std::shared_ptr<Setting> &setting)
{
    return setting ? setting->currentValue() : QString();
}

template <class Setting>
void setCurrentOf(const std::shared_ptr<Setting> &setting, const QString &value)
{
    if (setting)
        setting->setCurrentValue(value);
}

// The integer value of a bitrate text ("1200K" gives 1200).
int bitrateInteger(const QString &text)
{
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('K')))
        number.chop(1);
    // Text that is not a number gives 0 and therefore sorts before the real bitrates.
    return number.toInt();
}

} // namespace

ZQProfileController::ZQProfileController(QObject *parent) : QObject(parent)
{
    buildPanel();
    // refreshControls uses the widgets without testing them, so the panel has to be built before
    // the signal is connected.
    connect(this, &ZQProfileController::profileChanged, this, &ZQProfileController::refreshControls);
}

ZQProfileController::~ZQProfileController()
{
    // The panel is created without a parent and may later be given to a window, never to this
    // controller, so it has to be deleted here.
    delete m_settingPanel.data();
}

QDialog *ZQProfileController::settingPanel() const
{
    return m_settingPanel.data();
}

// ---- The panel ----

void ZQProfileController::buildPanel()
{
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("settingPanel"));
    panel->setWindowTitle(tr("Profile Settings"));
    m_settingPanel = panel;

    // Returns the widget with its own type, so that creating, naming and assigning fit in one
    // expression.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    const auto combo = [&](const char *name) { return named(new QComboBox, name); };

    auto *top = new QVBoxLayout(panel);

    // The profile: title, description and the button that opens the chooser.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    m_profileTitleLabel = named(new QLabel, "profileTitle");
    QFont bold = m_profileTitleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    m_profileTitleLabel->setFont(bold);
    m_descriptionLabel = named(new QLabel, "description");
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setMinimumWidth(320);
    titles->addWidget(m_profileTitleLabel);
    titles->addWidget(m_descriptionLabel);
    header->addLayout(titles, 1);
    m_profileButton = named(new ZQProfileButton(tr("Profile")), "profileButton");
    header->addWidget(m_profileButton, 0, Qt::AlignTop);
    top->addLayout(header);

    // Video.
    auto *videoBox = named(new QGroupBox(tr("Video")), "videoBox");
    auto *video = new QFormLayout(videoBox);
    m_videoStatusLabel = named(new QLabel, "videoStatusString");
    video->addRow(m_videoStatusLabel);
    m_videoCodecPopup = combo("videoCodec");
    video->addRow(tr("Codec:"), m_videoCodecPopup);

    auto *sizeRow = new QHBoxLayout;
    m_popupResolution = combo("popupResolution");
    sizeRow->addWidget(m_popupResolution, 1);
    m_resolutionInputContainer = named(new QWidget, "resolutionInputContainer");
    auto *inputs = new QHBoxLayout(m_resolutionInputContainer);
    inputs->setContentsMargins(0, 0, 0, 0);
    m_inputWidth = named(new QLineEdit, "inputWidth");
    m_inputHeight = named(new QLineEdit, "inputHeight");
    // Both fields take digits only through the validator, and are as wide as five zeros in their
    // own font plus 16 pixels.
    for (QLineEdit *field : {m_inputWidth, m_inputHeight}) {
        field->setValidator(UXDigitalNumberFormater::formater(field));
        field->setMaxLength(kUXDigitalNumberMaxLength);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    }
    inputs->addWidget(m_inputWidth);
    inputs->addWidget(new QLabel(QStringLiteral("x")));
    inputs->addWidget(m_inputHeight);
    inputs->addStretch(1);
    sizeRow->addWidget(m_resolutionInputContainer, 1);
    m_wainning = named(new QLabel(QStringLiteral("!")), "wainning");
    m_wainning->hide();
    sizeRow->addWidget(m_wainning);
    m_makeCstmButton = named(new ZQCustomizeButton, "makeCstmButton");
    // True stands for the size list being shown, matching m_customed at false; refreshControls
    // keeps the two opposite.
    m_makeCstmButton->setState(true);
    sizeRow->addWidget(m_makeCstmButton);
    video->addRow(tr("Resolution:"), sizeRow);

    m_videoAspectPopup = combo("videoAspect");
    video->addRow(tr("Aspect:"), m_videoAspectPopup);
    m_videoFrameRatePopup = combo("videoFrameRate");
    video->addRow(tr("Frame Rate:"), m_videoFrameRatePopup);

    auto *bitrateRow = new QHBoxLayout;
    m_bitrateModelPopup = combo("bitrateModel");
    // The position of these entries is the bitrate model itself: it is passed to
    // setBitrateModelIndex and set from bitrateModelIndex. Their order must therefore agree with
    // the kZQBitrateModelIndex constants.
    m_bitrateModelPopup->addItems({tr("Smart Match"), tr("Constant Bitrate")});
    bitrateRow->addWidget(m_bitrateModelPopup);
    m_bitrateEdit = named(new ZQNumberComboBox, "bitrateEdit");
    m_bitrateEdit->setMinimumContentsLength(8);
    bitrateRow->addWidget(m_bitrateEdit, 1);
    video->addRow(tr("Bitrate:"), bitrateRow);
    top->addWidget(videoBox);

    // Audio.
    auto *audioBox = named(new QGroupBox(tr("Audio")), "audioBox");
    auto *audio = new QFormLayout(audioBox);
    m_audioCodecPopup = combo("audioCodec");
    audio->addRow(tr("Codec:"), m_audioCodecPopup);
    m_audioQualityPopup = combo("audioQulity");
    audio->addRow(tr("Bitrate:"), m_audioQualityPopup);
    m_audioSampleRatePopup = combo("audioSRate");
    audio->addRow(tr("Sample Rate:"), m_audioSampleRatePopup);
    m_audioChannelPopup = combo("audioChannel");
    audio->addRow(tr("Channels:"), m_audioChannelPopup);
    top->addWidget(audioBox);

    // Subtitle burning and two passes.
    auto *other = new QFormLayout;
    m_subtitlePopup = combo("subtitleOptions");
    other->addRow(tr("Burn Subtitle:"), m_subtitlePopup);
    m_twoPassBox = named(new QCheckBox(tr("Two-pass encoding")), "enableTwopassEncode");
    other->addRow(m_twoPassBox);
    top->addLayout(other);

    auto *buttons = new QHBoxLayout;
    m_restoreButton = named(new QPushButton(tr("Restore Default")), "restoreDefaultButton");
    m_apply2AllButton = named(new QPushButton(tr("Apply to All")), "apply2AllButton");
    m_cancelButton = named(new QPushButton(tr("Cancel")), "cancelButton");
    m_okButton = named(new QPushButton(tr("OK")), "okButton");
    // Push buttons in a dialog are auto-default, so a focused one would take the Enter key.
    // Turning that off for these three leaves Enter to OK.
    for (QPushButton *button : {m_restoreButton, m_apply2AllButton, m_cancelButton})
        button->setAutoDefault(false);
    m_okButton->setDefault(true);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_apply2AllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    top->addLayout(buttons);

    // The controls write through the setters; refreshControls() writes back with this guard up.
    const auto onChoice = [this](QComboBox *popup, void (ZQProfileController::*setter)(const QString &)) {
        // The item data holds the raw profile value and the item text only its display form, so
        // the setter must be given the data.
        connect(popup, &QComboBox::activated, this, [this, popup, setter](int index) {
            if (!m_refreshing)
                (this->*setter)(popup->itemData(index).toString());
        });
    };
    onChoice(m_videoCodecPopup, &ZQProfileController::setValueOfVideoCodec);
    onChoice(m_popupResolution, &ZQProfileController::setValueOfVideoRsltion);
    onChoice(m_videoAspectPopup, &ZQProfileController::setValueOfVideoAspect);
    onChoice(m_videoFrameRatePopup, &ZQProfileController::setValueOfVideoFR);
    onChoice(m_audioCodecPopup, &ZQProfileController::setValueOfAudioCodec);
    onChoice(m_audioQualityPopup, &ZQProfileController::setValueOfAudioQulity);
    onChoice(m_audioSampleRatePopup, &ZQProfileController::setValueOfAudioSRate);
    onChoice(m_audioChannelPopup, &ZQProfileController::setCurrentChannel);
    onChoice(m_subtitlePopup, &ZQProfileController::setCurrentSubtitleOptions);
    connect(m_bitrateModelPopup, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setBitrateModelIndex(index);
    });
    // The bitrate entries are added without item data, so their text is the value. Picking an
    // entry and finishing typing both end in setBitrateValue, which takes the text with or without
    // the K.
    connect(m_bitrateEdit, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setBitrateValue(m_bitrateEdit->itemText(index));
    });
    connect(m_bitrateEdit, &ZQNumberComboBox::editingEnded, this, [this](const QString &text) {
        if (!m_refreshing)
            setBitrateValue(text);
    });
    // textEdited reports typing only, not the setText calls of refreshControls, so these two
    // connections need no guard.
    connect(m_inputWidth, &QLineEdit::textEdited, this, &ZQProfileController::setResolutionWidthChange);
    connect(m_inputHeight, &QLineEdit::textEdited, this, &ZQProfileController::setResolutionHeightChange);
    // toggled also fires when refreshControls calls setChecked. Without the guard that would write
    // to the profile and start another refresh from inside the first.
    connect(m_twoPassBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setEnableTwopassEncode(on);
    });
    connect(m_makeCstmButton, &QAbstractButton::clicked, this, &ZQProfileController::makeResolutionCustomer);
    connect(m_restoreButton, &QPushButton::clicked, this, &ZQProfileController::restoreDefaultClick);
    connect(m_apply2AllButton, &QPushButton::clicked, this, &ZQProfileController::Apply2AllClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &ZQProfileController::CanelClick);
    connect(m_okButton, &QPushButton::clicked, this, &ZQProfileController::OKClick);
    connect(m_profileButton, &QPushButton::clicked, this, &ZQProfileController::profileButtonClick);
    // Escape, the close button and Cancel all reject: the item keeps its profile.
    connect(panel, &QDialog::finished, this, [this](int result) {
        // After OK the profile has already been stored by OKClick, so an accepted result needs no
        // work here.
        if (result != QDialog::Accepted)
            onProfileConfigureCancel();
    });
}

// Values and shown texts are parallel lists. The entries are rebuilt only when one of them
// differs, so an ordinary refresh leaves the pop-up's items in place and just moves the selection.
void ZQProfileController::fillCombo(QComboBox *combo, const QStringList &values, const QStringList &shown,
                                    const QString &current)
{
    bool same = combo->count() == values.size();
    for (int i = 0; same && i < values.size(); ++i)
        same = combo->itemData(i).toString() == values.at(i) && combo->itemText(i) == shown.value(i);
    if (!same) {
        combo->clear();
        for (int i = 0; i < values.size(); ++i)
            combo->addItem(shown.value(i, values.at(i)), values.at(i));
    }
    // A current value missing from the list gives index -1, which leaves the pop-up with no
    // selection. This happens with a custom size such as "1000x500".
    combo->setCurrentIndex(values.indexOf(current));
}

// Reads the whole state again through the getters instead of tracking what changed, so a setter
// only has to emit profileChanged. It also works without a profile, when the getters give empty
// values.
void ZQProfileController::refreshControls()
{
    // The flag must come down again at the end. An early return in between would leave the guarded
    // controls ignoring the user from then on.
    m_refreshing = true;
    const bool hasProfile = m_parser != nullptr;
    m_profileTitleLabel->setText(profileTitle());
    m_descriptionLabel->setText(description());
    const QString status = videoStatusString();
    m_videoStatusLabel->setText(status);
    m_videoStatusLabel->setVisible(!status.isEmpty());

    // In these calls the plain list becomes the item data and the transformed list the visible
    // text; both come from the same values, so their positions match.
    fillCombo(m_videoCodecPopup, videoCodec(), KeepOriginTransformer::transformedValue(videoCodec()), valueOfVideoCodec());
    fillCombo(m_popupResolution, videoResolution(), KeepOriginTransformer::transformedValue(videoResolution()),
              valueOfVideoRsltion());
    fillCombo(m_videoAspectPopup, videoAspect(), KeepOriginTransformer::transformedValue(videoAspect()), valueOfVideoAspect());
    fillCombo(m_videoFrameRatePopup, videoFrameRate(), FPSValueTransformer::transformedValue(videoFrameRate()), valueOfVideoFR());
    fillCombo(m_audioCodecPopup, audioCodec(), KeepOriginTransformer::transformedValue(audioCodec()), valueOfAudioCodec());
    fillCombo(m_audioQualityPopup, audioQulity(), KBPSValueTransformer::transformedValue(audioQulity()), valueOfAudioQulity());
    fillCombo(m_audioSampleRatePopup, audioSRate(), KeepOriginTransformer::transformedValue(audioSRate()), valueOfAudioSRate());
    fillCombo(m_audioChannelPopup, audioChannel(), KeepOriginTransformer::transformedValue(audioChannel()), currentChannel());
    fillCombo(m_subtitlePopup, subtitleOptions(), KeepOriginTransformer::transformedValue(subtitleOptions()),
              currentSubtitleOptions());
    m_subtitlePopup->setEnabled(isEnableSubtitleOptions());

    // The size list and the two input fields share one row, and only one of them is visible at a
    // time.
    m_popupResolution->setVisible(!m_customed);
    m_resolutionInputContainer->setVisible(m_customed);
    m_makeCstmButton->setState(!m_customed);
    m_makeCstmButton->setEnabled(canCustomizeResolution());
    // A field emptied while typing stays empty until a number is typed.
    const auto showSize = [](QLineEdit *field, unsigned value, const QString &text) {
        // Equal text is left alone because setText would move the cursor while the user types. An
        // emptied field has the value 0 and the text "0"; the second test keeps that "0" from
        // appearing in it.
        if (field->text() != text && !(value == 0 && field->text().isEmpty()))
            field->setText(text);
    };
    showSize(m_inputWidth, m_newWidth, resolutionWidthChange());
    showSize(m_inputHeight, m_newHeight, resolutionHeightChange());

    // A profile may have no video quality setting, as with audio only; both bitrate controls are
    // then disabled.
    const bool hasQuality = hasProfile && m_parser->videoQuality();
    m_bitrateModelPopup->setCurrentIndex(bitrateModelIndex());
    m_bitrateModelPopup->setEnabled(hasQuality && canEditCVBR());
    m_bitrateModelPopup->setVisible(!hiddenCVBR());
    // Compares count and then texts, so the entries are replaced only when
    // rebuildBitrateChoooseList has produced a different list.
    if (m_bitrateEdit->count() != m_bitrateLists.size()
        || [&] {
               for (int i = 0; i < m_bitrateLists.size(); ++i) {
                   if (m_bitrateEdit->itemText(i) != m_bitrateLists.at(i))
                       return true;
               }
               return false;
           }()) {
        m_bitrateEdit->clear();
        m_bitrateEdit->addItems(m_bitrateLists);
    }
    // Must follow the refill above, since clearing and filling an editable combo box also changes
    // its edit text.
    m_bitrateEdit->setEditText(bitrateValue());
    m_bitrateEdit->setEnabled(hasQuality && canEditBitrate());

    m_twoPassBox->setVisible(twopassProfileConfig());
    m_twoPassBox->setChecked(enableTwopassEncode());
    // Without a profile there is nothing to restore, pass on or accept. Cancel is left out so that
    // the panel can still be closed.
    for (QWidget *widget : {static_cast<QWidget *>(m_restoreButton), static_cast<QWidget *>(m_apply2AllButton),
                            static_cast<QWidget *>(m_okButton)})
        widget->setEnabled(hasProfile);
    m_refreshing = false;
}

// ---- The item ----

void ZQProfileController::setMediaNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    // The cast gives null for a null item as well as for one without profile support, and both
    // lead to the same reset. Cancel and the end of editing rely on this by passing null.
    const auto *face = dynamic_cast<KWProfileProtocol *>(item.get());
    if (!item || !face) {
        // Nothing carries over to the next item: custom mode and the size are worked out again.
        m_mediaNode.reset();
        m_parser.reset();
        m_customed = false;
        m_newWidth = m_newHeight = 0;
        m_isDVD = m_isGraphics = m_isMovies = false;
        Q_EMIT profileChanged();
        return;
    }
    // The kind decides where the size comes from below: discs and files have a video track to ask,
    // a slideshow does not. The DVD flag also hides the bitrate model.
    m_isDVD = item->nodeKind() == ZQNodeKind::DVD;
    m_isGraphics = item->nodeKind() == ZQNodeKind::Slideshow;
    m_isMovies = item->nodeKind() == ZQNodeKind::File;
    m_mediaNode = item;
    const std::shared_ptr<KWProfile> profile = face->curProfileOfSelectTrack();
    // Editing works on a copy, so the item's profile stays as it was until onProfileConfigureExit
    // stores the result. An item without a profile leaves m_parser null.
    m_parser = profile ? profile->copy() : nullptr;

    // Custom mode and the custom size come from this item alone. Without a size list or a
    // current size there is no custom size.
    const std::shared_ptr<ZQVideoResolution> resolution = m_parser ? m_parser->videoResolution() : nullptr;
    const QString current = resolution ? resolution->currentValue() : QString();
    // With the list "1280x720", "1920x1080" and the current value "1000x500", custom mode is on;
    // with "1280x720" it is off.
    m_customed = resolution && !resolution->values().isEmpty() && !current.isEmpty()
                 && !resolution->values().contains(current);
    std::optional<QSize> size;
    // For a disc or file outside custom mode the size text is skipped, so the input fields later
    // start from the track's size. A slideshow takes the size from the text even when it is in the
    // list.
    if (m_customed || !(m_isDVD || m_isMovies))
        size = splitSizeText(current);
    // Also reached when a custom text could not be split into a size. An item that cannot report
    // its track leaves the size at 0 by 0.
    if (!size && (m_isDVD || m_isMovies)) {
        if (const auto *edit = dynamic_cast<const KWVideoEditProtocol *>(item.get())) {
            const QSizeF track = edit->resolutionOfSelectedVideoTrack();
            size = QSize(int(track.width()), int(track.height()));
        }
    }
    // Negative numbers are raised to 0 before the cast, as they would otherwise turn into huge
    // unsigned values.
    m_newWidth = size ? unsigned(qMax(0, size->width())) : 0;
    m_newHeight = size ? unsigned(qMax(0, size->height())) : 0;
    Q_EMIT profileChanged();
}

// Everything but a disc counts as video, including a slideshow and the case of no item.
int ZQProfileController::profileTypeOfItem() const
{
    return m_mediaNode && m_mediaNode->nodeKind() == ZQNodeKind::DVD ? kZQProfileTypeDVD : kZQProfileTypeVideo;
}

// ---- The sheet ----

void ZQProfileController::beginSheetAtWindow(QWidget *window)
{
    // Runs before the panel is measured and shown, because it fills the controls and decides which
    // of them are visible, and adjustSize depends on both.
    onProfileConfigureEnter();
    QDialog *panel = m_settingPanel.data();
    // Changing the parent without flags would turn the panel into a plain child widget inside the
    // window. Passing its flags with Qt::Dialog keeps it a window of its own.
    if (window && panel->parentWidget() != window)
        panel->setParent(window, panel->windowFlags() | Qt::Dialog);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    panel->adjustSize();
    // Returns at once; the outcome arrives later through the finished signal connected in
    // buildPanel.
    panel->open();
}

void ZQProfileController::onProfileConfigureEnter()
{
    // The stored bitrate is saved first because the rebuild replaces it with the recommended one
    // in constant mode. With 1500 stored and 1200 recommended, the rebuild sets 1200 and the next
    // call puts 1500 back.
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    const QString kept = quality ? quality->currentValue() : QString();
    rebuildBitrateChoooseList();
    setBitrateValue(kept);
    Q_EMIT profileChanged();
}

void ZQProfileController::onProfileConfigureExit()
{
    // The item receives the edited copy itself, with the custom size already written into it. This
    // block has to run before setMediaNode(nullptr), which drops both the item and the copy; the
    // type is read from the item too.
    if (m_parser) {
        // Without an item, under the type the chooser showed.
        const int type = m_mediaNode || !m_profileChooseController ? profileTypeOfItem()
                                                                   : m_profileChooseController->profileType();
        KWProfileManager::profileManager()->recordCurrentUsingProfileType(m_parser, type);
        writeCustomSize(*m_parser);
        if (auto *face = dynamic_cast<KWProfileProtocol *>(m_mediaNode.get()))
            face->setCurProfileOfSelectTrack(m_parser);
    }
    setMediaNode(nullptr);
    // The refresh belongs to this controller: one still pending when it goes goes with it.
    QTimer::singleShot(kRefreshRowsDelayMs, this, [] {
        KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
    });
    // Done after the last refresh and without a signal, so the combo box drops its entries at the
    // next refresh.
    m_bitrateLists.clear();
}

void ZQProfileController::writeCustomSize(KWProfile &profile) const
{
    // Both sides must lie between 1 and kZQMaxCustomResolution, otherwise the profile keeps its
    // earlier resolution; an emptied field counts as 0 and fails. A width of 1000 and height of
    // 500 are stored as "1000x500", which setMediaNode later recognises as custom if the list
    // lacks it.
    const std::shared_ptr<ZQVideoResolution> resolution = profile.videoResolution();
    if (m_customed && resolution && m_newWidth >= 1 && m_newWidth <= unsigned(kZQMaxCustomResolution)
        && m_newHeight >= 1 && m_newHeight <= unsigned(kZQMaxCustomResolution))
        resolution->setCurrentValue(KWFormat("%dx%d", int(m_newWidth), int(m_newHeight)));
}

void ZQProfileController::onProfileConfigureCancel()
{
    // Dropping the copy is all that cancelling takes, since the item was not written to.
    setMediaNode(nullptr);
}

void ZQProfileController::OKClick()
{
    // The item already holds the new profile when accept() sends its signals, so anything
    // listening for the end of the dialog finds it updated.
    onProfileConfigureExit();
    m_settingPanel->accept();
}

void ZQProfileController::CanelClick()
{
    // The clean-up follows from the finished signal, so Cancel takes the same path as Escape.
    m_settingPanel->reject();
}

void ZQProfileController::Apply2AllClick()
{
    if (!m_parser)
        return;
    // The custom size goes into a second copy, so the profile being edited keeps its resolution
    // value and later edits do not reach the one sent out. The panel stays open.
    const std::shared_ptr<KWProfile> profile = m_parser->copy();
    writeCustomSize(*profile);
    KWNotificationCenter::defaultCenter().post(kKWNotificationApplytoAllProfileSetting, profile);
}

void ZQProfileController::medioProfileDidChooseAndExit(const std::shared_ptr<KWProfile> &profile)
{
    if (!profile)
        return;
    // With the chooser shown alone there is no panel to confirm, so the choice goes to the item at
    // once. Opened from the panel, it only replaces the profile being edited, and OK or Cancel
    // still decides.
    if (m_onlyPresentChooser) {
        m_parser = profile->copy();
        onProfileConfigureExit();
        return;
    }
    replaceEditedProfile(profile);
}

// Sends no signal, so callers must refresh afterwards. The width and height are kept but have no
// effect while custom mode is off.
void ZQProfileController::leaveCustomMode()
{
    m_customed = false;
}

void ZQProfileController::restoreDefaultClick()
{
    leaveCustomMode();
    if (!m_parser)
        return;
    // Resets the copy only, so Cancel still leaves the item as it was. The entry step comes after
    // it so that it saves and restores the default bitrate, not the one edited before.
    m_parser->resetValue();
    onProfileConfigureEnter();
}

void ZQProfileController::replaceEditedProfile(const std::shared_ptr<KWProfile> &profile)
{
    // Custom mode belonged to the previous profile's size and must not be written over the new
    // one. The chosen profile is copied, so editing does not change the chooser's own object.
    leaveCustomMode();
    m_parser = profile ? profile->copy() : nullptr;
    onProfileConfigureEnter();
}

void ZQProfileController::makeResolutionCustomer()
{
    if (!m_customed) {
        // On entering custom mode the fields start from the selected size, so "1280x720" gives
        // 1280 and 720. A value that is not a size leaves the earlier width and height.
        if (const std::optional<QSize> size = splitSizeText(valueOfVideoRsltion())) {
            m_newWidth = unsigned(qMax(0, size->width()));
            m_newHeight = unsigned(qMax(0, size->height()));
        }
    }
    m_customed = !m_customed;
    Q_EMIT profileChanged();
}

// ---- Bitrate ----

QSize ZQProfileController::outputSizeForBitrate() const
{
    // The typed size wins in custom mode; a value beginning with "keep" stands for the track's own
    // size; other values are read as a size text. When none of these gives a size, the result is 0
    // by 0.
    if (m_customed)
        return QSize(int(m_newWidth), int(m_newHeight));
    const QString current = valueOfVideoRsltion();
    if (current.startsWith(QLatin1String("keep"))) {
        if (const auto *edit = dynamic_cast<const KWVideoEditProtocol *>(m_mediaNode.get())) {
            const QSizeF track = edit->resolutionOfSelectedVideoTrack();
            return QSize(int(track.width()), int(track.height()));
        }
        return QSize(0, 0);
    }
    return splitSizeText(current).value_or(QSize(0, 0));
}

// Offers the recommended bitrate together with the profile's phases, and selects the recommended
// one when the model is constant. The profile, the item and the output size must be up to date
// before the call.
void ZQProfileController::rebuildBitrateChoooseList()
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    if (!quality) {
        // No video quality setting (audio-only profiles, disc backups): nothing to choose.
        m_bitrateLists.clear();
        Q_EMIT profileChanged();
        return;
    }
    // Only the phases the profile has; the extra step needs the last two.
    const QStringList phaseTexts = quality->videoBitratePhases();
    QList<float> phases;
    for (int i = 0; i < qMin(int(phaseTexts.size()), kZQQualityPhaseCount); ++i)
        phases.append(phaseTexts.at(i).toFloat());

    const QSize size = outputSizeForBitrate();
    const float rec = KWRecommendBitrateResolution(*m_parser, m_mediaNode.get(), QSizeF(size));

    m_bitrateEdit->setMinValue(quality->minVideoBitrate());
    m_bitrateEdit->setMaxValue(quality->maxVideoBitrate());

    QList<float> values{rec};
    values += phases;
    // The extra step continues upward by half the last gap: phases 500, 1000 and 2000 add 2000 +
    // (2000 - 1000) / 2 = 2500. With 1200 recommended the list becomes 500K, 1000K, 1200K, 2000K,
    // 2500K.
    if (phases.size() == kZQQualityPhaseCount)
        values.append(phases.at(2) + (phases.at(2) - phases.at(1)) / 2);
    QStringList texts;
    for (const float value : values) {
        // Duplicates are looked for after rounding, so a recommended 1000.3 and a phase of 1000
        // give a single "1000K".
        const QString text = KWFormat("%.0fK", value);
        if (!texts.contains(text))
            texts.append(text);
    }
    // Sorted by number because text order would put "1000K" before "500K".
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString &a, const QString &b) { return KWCompareBitrateValues(a, b) < 0; });
    m_bitrateLists = texts;

    m_bitrateEdit->setDefaultValue(int(rec));
    // In constant mode this replaces the bitrate chosen so far; a caller that wants to keep it
    // must save it first, as onProfileConfigureEnter does.
    setBitrateValue(KWFormat("%.0f", rec));
    // Outside constant mode setBitrateValue returns without a signal, so the new list needs one of
    // its own.
    Q_EMIT profileChanged();
}

// Gives -1, 0 or 1 by numeric value, and the K is optional: "900K" against "1200" gives -1.
int ZQProfileController::KWCompareBitrateValues(const QString &first, const QString &second)
{
    const int a = bitrateInteger(first);
    const int b = bitrateInteger(second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Adds the K only when it is absent, so "1200" and "1200K" both give "1200K" and a repeated call
// changes nothing.
QString ZQProfileController::comboBoxCompletedString(const QString &text)
{
    return text.endsWith(QLatin1Char('K')) ? text : text + QLatin1Char('K');
}

int ZQProfileController::bitrateModelIndex() const
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    // Smart Match stands in when there is no quality setting, which also makes canEditBitrate
    // false.
    return quality ? quality->curBitrateModel() : kZQBitrateModelIndexSmartMatch;
}

void ZQProfileController::setBitrateModelIndex(int index)
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    if (!quality)
        return;
    // The model has to be stored before the rebuild, because setBitrateValue writes only in
    // constant mode. Switching to constant therefore starts from the recommended bitrate.
    quality->setCurBitrateModel(index);
    if (index == kZQBitrateModelIndexConstant)
        rebuildBitrateChoooseList();
    else
        Q_EMIT profileChanged();
}

QString ZQProfileController::bitrateValue() const
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    if (!quality)
        return QString();
    if (quality->curBitrateModel() != kZQBitrateModelIndexConstant)
        return kSmartMatch;
    // The setting holds the bare number and the K is added for display; setBitrateValue takes it
    // off again.
    return quality->currentValue() + QLatin1Char('K');
}

void ZQProfileController::setBitrateValue(const QString &text)
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    // Keeps a bitrate from being stored while the profile matches it by itself, so callers need
    // not test the model first.
    if (!quality || quality->curBitrateModel() != kZQBitrateModelIndexConstant)
        return;
    QString value = text;
    if (value.endsWith(QLatin1Char('K')))
        value.chop(1);
    quality->setCurrentValue(value);
    Q_EMIT profileChanged();
}

bool ZQProfileController::canEditBitrate() const
{
    return bitrateModelIndex() == kZQBitrateModelIndexConstant;
}

bool ZQProfileController::canEditCVBR() const
{
    const std::shared_ptr<ZQVideoQuality> quality = m_parser ? m_parser->videoQuality() : nullptr;
    return quality && quality->canEditCVCBR();
}

bool ZQProfileController::hiddenCVBR() const
{
    return m_isDVD;
}

// ---- Values ----

QString ZQProfileController::profileTitle() const
{
    // Without a profile the value getters from here on return an empty result or false, which lets
    // refreshControls call them untested.
    return m_parser ? m_parser->title() : QString();
}

QString ZQProfileController::description() const
{
    return m_parser ? m_parser->deviceDescription() : QString();
}

QStringList ZQProfileController::videoCodec() const
{
    return valuesOf(m_parser ? m_parser->videoCodec() : nullptr);
}

QString ZQProfileController::valueOfVideoCodec() const
{
    return currentOf(m_parser ? m_parser->videoCodec() : nullptr);
}

void ZQProfileController::setValueOfVideoCodec(const QString &value)
{
    if (!m_parser)
        return;
    // The codec is set first, then updateFlag runs, and only then the signal, so the refresh reads
    // the copy state after the update. The audio codec setter keeps the same order.
    setCurrentOf(m_parser->videoCodec(), value);
    m_parser->updateFlag();
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::videoAspect() const
{
    return valuesOf(m_parser ? m_parser->videoAspect() : nullptr);
}

QString ZQProfileController::valueOfVideoAspect() const
{
    return currentOf(m_parser ? m_parser->videoAspect() : nullptr);
}

void ZQProfileController::setValueOfVideoAspect(const QString &value)
{
    // The signal is sent even when nothing could be stored, and the refresh then puts the control
    // back to the real value.
    setCurrentOf(m_parser ? m_parser->videoAspect() : nullptr, value);
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::videoFrameRate() const
{
    return valuesOf(m_parser ? m_parser->videoFrameRate() : nullptr);
}

QString ZQProfileController::valueOfVideoFR() const
{
    return currentOf(m_parser ? m_parser->videoFrameRate() : nullptr);
}

void ZQProfileController::setValueOfVideoFR(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->videoFrameRate() : nullptr, value);
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::videoResolution() const
{
    return valuesOf(m_parser ? m_parser->videoResolution() : nullptr);
}

QString ZQProfileController::valueOfVideoRsltion() const
{
    return currentOf(m_parser ? m_parser->videoResolution() : nullptr);
}

void ZQProfileController::setValueOfVideoRsltion(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->videoResolution() : nullptr, value);
    // The recommended bitrate depends on the output size, so constant mode needs a new list, which
    // also replaces the chosen bitrate. The rebuild sends profileChanged itself, hence the else.
    if (bitrateModelIndex() == kZQBitrateModelIndexConstant)
        rebuildBitrateChoooseList();
    else
        Q_EMIT profileChanged();
}

bool ZQProfileController::canCustomizeResolution() const
{
    const std::shared_ptr<ZQVideoResolution> resolution = m_parser ? m_parser->videoResolution() : nullptr;
    return resolution && resolution->canCustom();
}

bool ZQProfileController::isVideoCopy() const
{
    return m_parser && m_parser->isVideoCopy();
}

bool ZQProfileController::isAudioCopy() const
{
    return m_parser && m_parser->isAudioCopy();
}

QString ZQProfileController::videoStatusString() const
{
    if (!m_parser)
        return QString();
    // A profile without a video codec setting has no video at all, so this is tested before the
    // copy case. An empty result makes refreshControls hide the label.
    if (!m_parser->videoCodec())
        return tr("Disable Video Track");
    if (m_parser->isVideoCopy())
        return tr("Video Codec: Keep original video");
    return QString();
}

QStringList ZQProfileController::audioQulity() const
{
    return valuesOf(m_parser ? m_parser->audioQuality() : nullptr);
}

QString ZQProfileController::valueOfAudioQulity() const
{
    return currentOf(m_parser ? m_parser->audioQuality() : nullptr);
}

void ZQProfileController::setValueOfAudioQulity(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->audioQuality() : nullptr, value);
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::audioCodec() const
{
    return valuesOf(m_parser ? m_parser->audioCodec() : nullptr);
}

QString ZQProfileController::valueOfAudioCodec() const
{
    return currentOf(m_parser ? m_parser->audioCodec() : nullptr);
}

void ZQProfileController::setValueOfAudioCodec(const QString &value)
{
    if (!m_parser)
        return;
    setCurrentOf(m_parser->audioCodec(), value);
    m_parser->updateFlag();
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::audioSRate() const
{
    return valuesOf(m_parser ? m_parser->audioSampleRate() : nullptr);
}

QString ZQProfileController::valueOfAudioSRate() const
{
    return currentOf(m_parser ? m_parser->audioSampleRate() : nullptr);
}

void ZQProfileController::setValueOfAudioSRate(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->audioSampleRate() : nullptr, value);
    Q_EMIT profileChanged();
}

QStringList ZQProfileController::audioChannel() const
{
    // Every channel count of the profile, whatever the source track has: a mono source may be
    // written as stereo, and the profile's own choice (stereo, for most) must be among those
    // offered, or the pop-up would show nothing.
    return valuesOf(m_parser ? m_parser->audioChannel() : nullptr);
}

QString ZQProfileController::currentChannel() const
{
    return currentOf(m_parser ? m_parser->audioChannel() : nullptr);
}

void ZQProfileController::setCurrentChannel(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->audioChannel() : nullptr, value);
    Q_EMIT profileChanged();
}

bool ZQProfileController::twopassProfileConfig() const
{
    // Decides whether the two-pass box is shown at all; whether it is ticked comes from the user's
    // choice in enableTwopassEncode.
    return m_parser && m_parser->isTwoPassEncode();
}

bool ZQProfileController::enableTwopassEncode() const
{
    return m_parser && m_parser->userEnableTwopassCode();
}

void ZQProfileController::setEnableTwopassEncode(bool on)
{
    if (m_parser)
        m_parser->setUserEnableTwopassCode(on);
    Q_EMIT profileChanged();
}

bool ZQProfileController::isEnableSubtitleOptions() const
{
    const std::shared_ptr<ZQSubtitleOptions> options = m_parser ? m_parser->subtitleOptions() : nullptr;
    // Burning may be fixed by the profile: the options are then still listed, but the pop-up is
    // disabled.
    return options && options->canCustom();
}

QStringList ZQProfileController::subtitleOptions() const
{
    return valuesOf(m_parser ? m_parser->subtitleOptions() : nullptr);
}

QString ZQProfileController::currentSubtitleOptions() const
{
    return currentOf(m_parser ? m_parser->subtitleOptions() : nullptr);
}

void ZQProfileController::setCurrentSubtitleOptions(const QString &value)
{
    setCurrentOf(m_parser ? m_parser->subtitleOptions() : nullptr, value);
    Q_EMIT profileChanged();
}

// Gives "0" when there is no width; showSize in refreshControls decides whether that replaces an
// empty field.
QString ZQProfileController::resolutionWidthChange() const
{
    return KWFormat("%d", m_newWidth);
}

void ZQProfileController::setResolutionWidthChange(const QString &text)
{
    // Empty or non-numeric text counts as 0. This runs on each keystroke, so typing 1280 passes
    // through 1, 12 and 128, and in constant mode each step rebuilds the list and resets the
    // bitrate to the recommended one.
    m_newWidth = unsigned(qMax(0, text.toInt()));
    if (bitrateModelIndex() == kZQBitrateModelIndexConstant)
        rebuildBitrateChoooseList();
    else
        Q_EMIT profileChanged();
}

QString ZQProfileController::resolutionHeightChange() const
{
    return KWFormat("%d", m_newHeight);
}

void ZQProfileController::setResolutionHeightChange(const QString &text)
{
    // Follows the width's rules, with the same clamp before the cast and the same rebuild. Limits
    // on the size are applied only when writeCustomSize stores it, so a half-typed number is
    // accepted here.
    m_newHeight = unsigned(qMax(0, text.toInt()));
    if (bitrateModelIndex() == kZQBitrateModelIndexConstant)
        rebuildBitrateChoooseList();
    else
        Q_EMIT profileChanged();
}
