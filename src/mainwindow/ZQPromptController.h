#pragma once
// The alert the main window shows when a conversion run ended with a failed item.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

class QWidget;

// The alert's texts, in English (shown through tr()).
inline constexpr char kZQConvertFailedMessage[] = QT_TR_NOOP("Conversion Terminated Abnormally.");
inline constexpr char kZQConvertFailedInformation[] = QT_TR_NOOP(
    "Some errors occured during conversion, Please report the problem to our support team to help us "
    "enhance the performance.");

class ZQPromptController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZQPromptController() override;

    // With isErr, opens the failure alert as a sheet on the window (warning style, one OK
    // button, no handler). Without isErr, nothing.
    void showWithInWindowIsErr(QWidget *window, bool isErr);
    // The alert on screen; null when none is open.
    QMessageBox *alert() const { return m_alert; }

private:
    QPointer<QMessageBox> m_alert;
};
