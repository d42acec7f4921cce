#include "mainwindow/ZQPromptController.h"

#include "Utilities/Utilities.h"

#include <QtWidgets/QMessageBox>

ZQPromptController::~ZQPromptController()
{
    delete m_alert.data();
}

void ZQPromptController::showWithInWindowIsErr(QWidget *window, bool isErr)
{
    if (!isErr)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, KWBundleName(), tr(kZQConvertFailedMessage),
                                  QMessageBox::Ok, window);
    alert->setInformativeText(tr(kZQConvertFailedInformation));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_alert = alert;
    alert->open();
}
