#pragma once
// The download options sheet of the online-video window: the favourite container and resolution
// (which decide the preselected stream of the next analysis), the download folder, the speed
// limit, shut-down and open-folder options, and the proxy. Check boxes and choices write the
// download settings at once; the proxy address and port are written by Done after a check.
//
// Switching the proxy off gives the sheet 275 points of height, on 300 (the proxy fields show),
// its top 22 points below the parent window's top, animated on the animation time scale.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QWidget;

class ZQVideoDownloadOption : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeightProxyOff = 275;
    static constexpr int kHeightProxyOn = 300;
    static constexpr int kTopGap = 22;

    explicit ZQVideoDownloadOption(QObject *parent = nullptr);
    ~ZQVideoDownloadOption() override;

    // Fills the controls from the settings and opens the sheet on the window; 0.5 s later the
    // sheet takes the height of the proxy state.
    void displayPanelWithWindow(QWidget *window);

    // Done: accepted when the proxy is off, or the address is not empty and the port's integer
    // value lies in 1..65535. Accepted: the address and port are stored and the sheet closes;
    // refused: the warning mark shows and the sheet stays.
    void doneSetting();
    // Browse: a folder panel as a sheet on the options sheet.
    void brower2Selected();
    // The folder panel ended; on OK the folder goes to the field and to the setting.
    void targetOpenPanelDidEnd(bool ok, const QString &folder);
    // Segment 0 (on) or 1 (off) of the proxy switch: stores the state and resizes the sheet.
    void enableProxyChanged();

    QStringList formatsList() const { return m_formatsList; }
    QStringList resolutionsList() const { return m_resolutionsList; }
    QString selectedFormat() const;
    void setSelectedFormat(const QString &format);
    QString selectedResolution() const;
    void setSelectedResolution(const QString &resolution);

    // The sheet and its controls.
    QDialog *optionPanel() const { return m_optionPanel; }
    QLineEdit *targetFolderField() const { return m_targetFolderField; }
    QLineEdit *proxyAddress() const { return m_proxyAddress; }
    QLineEdit *proxyPort() const { return m_proxyPort; }
    QCheckBox *speed() const { return m_speed; }
    QCheckBox *shutdown() const { return m_shutdown; }
    QCheckBox *openTarget() const { return m_openTarget; }
    QWidget *optionalBox() const { return m_optionalBox; }
    // The two segments of the proxy switch: 0 on, 1 off.
    QPushButton *enableProxySegment(int segment) const;
    QLabel *wrongNotice() const { return m_wrongNotice; }
    QPushButton *done() const { return m_done; }
    QComboBox *formatsPopUp() const { return m_formats; }
    QComboBox *resolutionsPopUp() const { return m_resolutions; }
    QFileDialog *folderPanel() const;

Q_SIGNALS:
    // The download folder changed through Browse.
    void downloadTargetChanged(const QString &folder);

private:
    void buildPanel();
    // The new height with the top 22 points below the parent's top; the running animation, or
    // null when the time scale makes it immediate.
    QPropertyAnimation *animateHeight(int height);

    QStringList m_formatsList;
    QStringList m_resolutionsList;
    QPointer<QWidget> m_currentWindow;
    QDialog *m_optionPanel = nullptr;
    QLineEdit *m_targetFolderField = nullptr;
    QLineEdit *m_proxyAddress = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QCheckBox *m_speed = nullptr;
    QCheckBox *m_shutdown = nullptr;
    QCheckBox *m_openTarget = nullptr;
    QWidget *m_optionalBox = nullptr;
    QButtonGroup *m_enableProxy = nullptr;
    QLabel *m_wrongNotice = nullptr;
    QPushButton *m_done = nullptr;
    QComboBox *m_formats = nullptr;
    QComboBox *m_resolutions = nullptr;
    QPointer<QFileDialog> m_folderPanel;
    QPointer<QPropertyAnimation> m_heightAnimation;
};
