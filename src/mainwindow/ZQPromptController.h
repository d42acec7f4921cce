#pragma once
// The alerts the main window shows when a conversion run ended: with a failed item, and with
// items converted without something that could not be read (the run's notes).

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QMessageBox>

class QWidget;

// The alert's texts, in English (shown through tr()).
inline constexpr char kZQConvertFailedMessage[] = QT_TR_NOOP("Conversion Terminated Abnormally.");
inline constexpr char kZQConvertFailedInformation[] = QT_TR_NOOP(
    "Some errors occured during conversion, Please report the problem to our support team to help us "
    "enhance the performance.");

// In place of the request to report: the output folder that took no file, and why.
inline constexpr char kZQConvertFolderInformation[] = QT_TR_NOOP("The output folder cannot be written:\n\"%1\"\n(%2)");
// Or the run's temporary folder that took no file (where a merge's parts are written): another
// output folder does not help, room on the disk that holds it does.
inline constexpr char kZQConvertTemporaryFolderInformation[] = QT_TR_NOOP(
    "The temporary folder cannot be written:\n\"%1\"\n(%2)\nFree some space on the disk that holds it, then convert "
    "again.");

inline constexpr char kZQConvertNotesMessage[] = QT_TR_NOOP("Some items were converted without their subtitles.");

class ZQPromptController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZQPromptController() override;

    // With isErr, opens the failure alert as a sheet on the window (warning style, one OK
    // button, no handler); with an unwritable folder, the alert names it (as the output folder,
    // or as the temporary folder with temporaryFolder) and the reason instead of asking for a
    // report; else the request to report is followed by why the item failed (failureReason, as
    // its log line says), where told. Without isErr, nothing.
    void showWithInWindowIsErr(QWidget *window, bool isErr, const QString &unwritableFolder = QString(),
                               const QString &reason = QString(), bool temporaryFolder = false,
                               const QString &failureReason = QString());
    // With notes, opens an alert listing them as a sheet on the window (warning style, one OK
    // button), once a sheet open there (the failure alert) has ended. Without notes, nothing.
    void showNotesInWindow(QWidget *window, const QStringList &notes);
    // The alert on screen; null when none is open.
    QMessageBox *alert() const { return m_alert; }
    QMessageBox *notesAlert() const { return m_notesAlert; }

private:
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_notesAlert;
};
