#pragma once
// The profile settings sheet: it edits a copy of one task-list item's profile (codec, size or a
// custom size, aspect, frame rate, bitrate model and bitrate, audio codec, bitrate, sample rate
// and channels, subtitle burning and two passes) and gives it back to the item on OK. It offers
// Restore Default, Apply to All, OK and Cancel (Escape acts as Cancel), and hosts the profile
// chooser: as a sheet on itself to switch profiles, or alone on a window when the main window
// asks for a profile choice.
//
// The values the controls show are the getters below, all read from the edited profile; every
// replacement of the edited profile emits profileChanged(), which refreshes every control.
// GUI thread only.

#include "convertAndProfile/ProfilePanel/ZQProfileDelegate.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class KWProfile;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ZQAction;
class ZQBasicMediaNode;
class ZQCustomizeButton;
class ZQNumberComboBox;
class ZQProfileButton;
class ZQProfileChooserController;

// The bitrate models of the model choice.
inline constexpr int kZQBitrateModelIndexSmartMatch = 0;
inline constexpr int kZQBitrateModelIndexConstant = 1;
// The largest custom width or height applied on OK.
inline constexpr int kZQMaxCustomResolution = 9999;

class ZQProfileController : public QObject, public ZQProfileDelegate {
    Q_OBJECT
public:
    explicit ZQProfileController(QObject *parent = nullptr);
    ~ZQProfileController() override;

    // ---- What the main window calls ----
    // Makes the item the sheet's subject: the edited profile becomes a copy of the item's, and
    // custom mode and the custom size are worked out again from it. Null clears the item and
    // the edited profile.
    void setMediaNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    std::shared_ptr<ZQBasicMediaNode> mediaNode() const { return m_mediaNode; }
    // Opens the settings sheet on the window.
    void beginSheetAtWindow(QWidget *window);
    // Shows the chooser alone on the window (profile type from the item when there is one); its
    // choice goes to the item as on OK.
    void presentProfileChooseAttectToWindow(QWidget *window);
    // Passed on to the chooser (loaded when needed): Cancel and Apply to All hidden, the profile
    // type (1 DVD, 2 video), the action performed with the profile chosen with Done.
    void setCancelButtonHidden(bool hidden);
    void setChooserShowType(int type);
    void setChooserDoneAction(const std::shared_ptr<ZQAction> &action);
    // The chooser, loaded on first need and reused.
    ZQProfileChooserController *profileChooseController();

    // ---- The sheet's buttons ----
    // Opens the chooser, with Cancel and Apply to All, as a sheet on the settings panel.
    void profileButtonClick();
    void makeResolutionCustomer();
    void restoreDefaultClick();
    void OKClick();
    void CanelClick();
    void Apply2AllClick();

    // ---- The chooser's delegate ----
    // The profile chosen with Done. Chooser alone: the item takes it as on OK. Chooser opened from
    // the sheet: it replaces the edited profile and the sheet stays open.
    void medioProfileDidChooseAndExit(const std::shared_ptr<KWProfile> &profile) override;
    bool onlyPresentChooser() const { return m_onlyPresentChooser; }

    // ---- State ----
    // The edited profile (null between sheets).
    std::shared_ptr<KWProfile> parser() const { return m_parser; }
    QDialog *settingPanel() const;
    bool customed() const { return m_customed; }
    unsigned newWidth() const { return m_newWidth; }
    unsigned newHeight() const { return m_newHeight; }
    bool isDVD() const { return m_isDVD; }
    bool isGraphics() const { return m_isGraphics; }
    bool isMovies() const { return m_isMovies; }
    QStringList bitrateLists() const { return m_bitrateLists; }
    ZQNumberComboBox *bitrateEdit() const { return m_bitrateEdit; }

    // ---- Values the controls show ----
    QString profileTitle() const;
    QString description() const;
    QStringList videoCodec() const;
    QString valueOfVideoCodec() const;
    void setValueOfVideoCodec(const QString &value);
    QStringList videoAspect() const;
    QString valueOfVideoAspect() const;
    void setValueOfVideoAspect(const QString &value);
    QStringList videoFrameRate() const;
    QString valueOfVideoFR() const;
    void setValueOfVideoFR(const QString &value);
    QStringList videoResolution() const;
    QString valueOfVideoRsltion() const;
    // Also rebuilds the bitrate list in the constant-bitrate model.
    void setValueOfVideoRsltion(const QString &value);
    bool canCustomizeResolution() const;
    bool isVideoCopy() const;
    bool isAudioCopy() const;
    QString videoStatusString() const;
    QStringList audioQulity() const;
    QString valueOfAudioQulity() const;
    void setValueOfAudioQulity(const QString &value);
    QStringList audioCodec() const;
    QString valueOfAudioCodec() const;
    void setValueOfAudioCodec(const QString &value);
    QStringList audioSRate() const;
    QString valueOfAudioSRate() const;
    void setValueOfAudioSRate(const QString &value);
    // The profile's channel values in list order, whatever the item's track has; empty without a
    // channel setting.
    QStringList audioChannel() const;
    QString currentChannel() const;
    void setCurrentChannel(const QString &value);
    bool twopassProfileConfig() const;
    bool enableTwopassEncode() const;
    void setEnableTwopassEncode(bool on);
    bool isEnableSubtitleOptions() const;
    QStringList subtitleOptions() const;
    QString currentSubtitleOptions() const;
    void setCurrentSubtitleOptions(const QString &value);
    QString resolutionWidthChange() const;
    void setResolutionWidthChange(const QString &text);
    QString resolutionHeightChange() const;
    void setResolutionHeightChange(const QString &text);
    int bitrateModelIndex() const;
    void setBitrateModelIndex(int index);
    // "Smart Match" in the variable model, else the video bitrate followed by "K".
    QString bitrateValue() const;
    // Constant model only: stores the text without a trailing "K".
    void setBitrateValue(const QString &text);
    bool canEditBitrate() const;
    bool canEditCVBR() const;
    bool hiddenCVBR() const;

    // The bitrate box's completion: the typed text with "K" appended unless it ends in "K".
    static QString comboBoxCompletedString(const QString &text);
    // Orders bitrate texts by integer value: -1, 0 or 1.
    static int KWCompareBitrateValues(const QString &first, const QString &second);

    // Rebuilds the bitrate list for the current output size and takes its recommended value.
    void rebuildBitrateChoooseList();

Q_SIGNALS:
    // The edited profile or a value derived from it changed: every control refreshes.
    void profileChanged();

protected:
    // The sheet ends with OK (the edited profile goes to the item) or otherwise (it is dropped).
    void onProfileConfigureEnter();
    void onProfileConfigureExit();
    void onProfileConfigureCancel();
    // Writes the custom size, when one is set and within bounds, into the profile's size (OK
    // and Apply to All give it the same way).
    void writeCustomSize(KWProfile &profile) const;
    // Leaves custom-size mode (the size list shown, the fields hidden).
    void leaveCustomMode();
    // Replaces the edited profile and keeps the bitrate the item had.
    void replaceEditedProfile(const std::shared_ptr<KWProfile> &profile);
    // The profile type of the edited item: 1 for a DVD item, 2 otherwise.
    int profileTypeOfItem() const;

private:
    void buildPanel();
    void refreshControls();
    void fillCombo(QComboBox *combo, const QStringList &values, const QStringList &shown, const QString &current);
    QSize outputSizeForBitrate() const;

    std::shared_ptr<ZQBasicMediaNode> m_mediaNode;
    std::shared_ptr<KWProfile> m_parser;
    QPointer<QDialog> m_settingPanel;
    QPointer<ZQProfileChooserController> m_profileChooseController;
    bool m_customed = false;
    bool m_isDVD = false;
    bool m_isGraphics = false;
    bool m_isMovies = false;
    unsigned m_newWidth = 0;
    unsigned m_newHeight = 0;
    QStringList m_bitrateLists;
    bool m_refreshing = false;
    bool m_onlyPresentChooser = false;

    // Controls (objectNames as the field names).
    QLabel *m_profileTitleLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    ZQProfileButton *m_profileButton = nullptr;
    QLabel *m_videoStatusLabel = nullptr;
    QComboBox *m_videoCodecPopup = nullptr;
    QComboBox *m_popupResolution = nullptr;
    QWidget *m_resolutionInputContainer = nullptr;
    QLineEdit *m_inputWidth = nullptr;
    QLineEdit *m_inputHeight = nullptr;
    QLabel *m_wainning = nullptr;
    ZQCustomizeButton *m_makeCstmButton = nullptr;
    QComboBox *m_videoAspectPopup = nullptr;
    QComboBox *m_videoFrameRatePopup = nullptr;
    QComboBox *m_bitrateModelPopup = nullptr;
    ZQNumberComboBox *m_bitrateEdit = nullptr;
    QComboBox *m_audioCodecPopup = nullptr;
    QComboBox *m_audioQualityPopup = nullptr;
    QComboBox *m_audioSampleRatePopup = nullptr;
    QComboBox *m_audioChannelPopup = nullptr;
    QComboBox *m_subtitlePopup = nullptr;
    QCheckBox *m_twoPassBox = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_apply2AllButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
};
