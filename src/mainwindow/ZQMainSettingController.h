#pragma once
// The preferences sheet of the main window and the questions other parts ask of the general
// preferences. Every value lives in the shared KWAppSetting: the check boxes and the update-mode
// pop-up write at once, the audio language only on Done, and only when the user changed the
// pop-up (a stored language outside the table is kept). The last update check's time is the
// user-defaults key "global_check_update_time".
//
// GUI thread, except the class operations, which read the settings and the user defaults.

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

inline const QString kZQLastCheckUpdateTimeKey = QStringLiteral("global_check_update_time");

// Update-check modes.
inline constexpr int kZQUpdateCheckEveryTime = 0;
inline constexpr int kZQUpdateCheckDaily = 1;
inline constexpr int kZQUpdateCheckWeekly = 2;
inline constexpr int kZQUpdateCheckMonthly = 3;
inline constexpr int kZQUpdateCheckNever = 4;

class ZQMainSettingController : public QObject {
    Q_OBJECT
public:
    struct AudioLanguage {
        QString stored;   // what KWAppSetting::audioLanguage holds
        QString shown;    // what the pop-up lists
    };
    // The language table, in pop-up order.
    static const QList<AudioLanguage> &audioLanguages();
    // The pop-up position of the audio language when the sheet opens on a stored value outside
    // the table.
    static int fallbackAudioIndex();

    explicit ZQMainSettingController(QObject *parent = nullptr);
    ~ZQMainSettingController() override;

    // Asked, on the next event-loop turn, to run resetMainAppViewVideoOutputFolder after the
    // output folder changed, when it has that invokable method.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // Fills the controls from the settings and opens the sheet on the window.
    void showSettingPanelAttench2Window(QWidget *window);
    // Done: onAppSettingDone(), then the sheet ends.
    void settingDone();
    // Stores the audio language chosen in the pop-up, when it changed.
    void onAppSettingDone();
    // The folder choices (the Choose buttons open a directory dialog on the sheet).
    void chooseSnapshotFolderDidEnd(const QString &folder);
    void chooseVideoFolderDidEnd(const QString &folder);
    void openVideoOutputFolder();
    void openSnapshotOutputFolder();

    QDialog *settingPanel() const;
    QComboBox *audioPopUp() const;
    QComboBox *updateModePopUp() const;
    QCheckBox *shutdownBox() const;
    QCheckBox *openFolderBox() const;
    QCheckBox *add2iTunesBox() const;
    QLineEdit *videoFolderField() const;
    QLineEdit *snapshotFolderField() const;
    int audioIndex() const;

    // ---- Class operations ----
    static bool shutdownWhenConvert();
    static bool openFolderWithConvert();
    static bool add2iTunesLib();
    static int checkUpdateModeValue();
    // The stored time, or 10 s after 1970-01-01 00:00:00 UTC when none is stored.
    static QDateTime lastCheckUpdateTime();
    static void setLastCheckUpdateTime(const QDateTime &time);
    static void updateCheckUpdateTime();
    // Whether a check is due at now: never in mode 4; in modes 1, 2 and 3 when the day
    // ("yyyy-MM-dd"), the ISO 8601 week number alone, or the month ("yyyy-MM") of the last check
    // and of now differ, in local time; in every other mode always.
    static bool needToCheckUpdate(const QDateTime &now);

private:
    void ensurePanel();
    void chooseFolder(bool video);

    QPointer<QObject> m_delegate;
    QPointer<QDialog> m_panel;
    QPointer<QComboBox> m_audio;
    QPointer<QComboBox> m_updateMode;
    QPointer<QCheckBox> m_shutdown;
    QPointer<QCheckBox> m_openFolder;
    QPointer<QCheckBox> m_add2iTunes;
    QPointer<QLineEdit> m_videoFolder;
    QPointer<QLineEdit> m_snapshotFolder;
    int m_openedAudioIndex = 0;
};
