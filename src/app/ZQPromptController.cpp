#include "app/ZQPromptController.h"

#include <QtWidgets/QMessageBox>

ZQPromptController::~ZQPromptController()
{
    delete m_alert.data();
}

void ZQPromptController::showWithInWindowIsErr(QWidget *window, bool isErr)
{
    if (!isErr)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Conversion Terminated Abnormally."),
                                  tr("Conversion Terminated Abnormally."), QMessageBox::Ok, window);
    alert->setInformativeText(tr("Some errors occured during conversion, Please report the problem to our "
                                 "support team to help us enhance the performance."));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_alert = alert;
    alert->open();
}
