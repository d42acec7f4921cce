#pragma once
// A tool window whose closing is asked of its controller first: shouldClose may refuse it (a
// recording is running); willClose runs once it is accepted. Also the alerts both recorder
// windows show.

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>

class KWGuardedCloseWindow : public QWidget {
public:
    std::function<bool()> shouldClose;
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (shouldClose && !shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        if (willClose)
            willClose();
    }
};

// A window-modal alert with one OK button, opened (not run) on the window; it deletes itself
// when closed.
inline QMessageBox *KWOpenRecorderAlert(QWidget *window, const QString &text, const QString &informative,
                                        QMessageBox::Icon icon)
{
    auto *alert = new QMessageBox(window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(icon);
    alert->setText(text);
    alert->setInformativeText(informative);
    alert->setStandardButtons(QMessageBox::Ok);
    alert->open();
    return alert;
}

// The alert of a recording that failed: the capture's last error lines, or why without them.
inline QMessageBox *KWOpenRecordingFailedAlert(QWidget *window, const QString &text, const QString &errors)
{
    return KWOpenRecorderAlert(
        window, text,
        errors.isEmpty() ? QCoreApplication::translate("KWRecorder", "The recording left no playable file.") : errors,
        QMessageBox::Warning);
}
