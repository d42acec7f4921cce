/*
 * Each alert is opened without blocking the caller, deletes itself when closed, and is tracked by
 * a guarded pointer that then turns null.
 */
#include "mainwindow/ZQPromptController.h"

#include "Utilities/Utilities.h"
#include "mainwindow/KWWindow.h"

#include <QtWidgets/QMessageBox>

ZQPromptController::~ZQPromptController()
{
    // An alert still open goes with the controller; for one already closed, or destroyed with its
    // parent window, the pointer is null and the delete does nothing.
    delete m_alert.data();
    delete m_notesAlert.data();
}

void ZQPromptController::showWithInWindowIsErr(QWidget *window, bool isErr, const QString &unwritableFolder,
                                               const QString &reason, bool temporaryFolder, const QString &failureReason)
{
    if (!isErr)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, KWBundleName(), tr(kZQConvertFailedMessage),
                                  QMessageBox::Ok, window);
    const char *folderInformation = temporaryFolder ? kZQConvertTemporaryFolderInformation : kZQConvertFolderInformation;
    QString information = tr(kZQConvertFailedInformation);
    if (!failureReason.isEmpty())
        information += QStringLiteral("\n\n") + failureReason;
    // A named folder replaces the whole text, failureReason included. Both arguments are filled in
    // one pass, so a folder called "a%2" keeps its name instead of taking in the reason.
    alert->setInformativeText(unwritableFolder.isEmpty() ? information
                                                         : tr(folderInformation).arg(unwritableFolder, reason));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_alert = alert;
    alert->open();
}

void ZQPromptController::showNotesInWindow(QWidget *window, const QStringList &notes)
{
    if (notes.isEmpty())
        return;
    // The callback may run later, so the window is held by a guarded pointer: if it is gone by
    // then, the alert opens without a parent, application modal.
    const QPointer<QWidget> target(window);
    KWShowAfterOpenSheet(window, this, [this, target, notes] {
        auto *alert = new QMessageBox(QMessageBox::Warning, KWBundleName(), tr(kZQConvertNotesMessage),
                                      QMessageBox::Ok, target);
        alert->setInformativeText(notes.join(QLatin1Char('\n')));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(target ? Qt::WindowModal : Qt::ApplicationModal);
        m_notesAlert = alert;
        alert->open();
    });
}
