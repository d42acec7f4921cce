// The profile chooser hosted by the settings sheet: loaded on first need and reused, shown alone
// on a window or as a sheet on the settings panel.

#include "convertAndProfile/ProfilePanel/ZQProfileController.h"

#include "Utilities/ZQAction.h"
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"
#include "model/ZQBasicMediaNode.h"

#include <QtWidgets/QDialog>

ZQProfileChooserController *ZQProfileController::profileChooseController()
{
    if (!m_profileChooseController) {
        m_profileChooseController = new ZQProfileChooserController;
        m_profileChooseController->setParent(this);
        m_profileChooseController->setDelegate(this);
    }
    return m_profileChooseController;
}

void ZQProfileController::presentProfileChooseAttectToWindow(QWidget *window)
{
    ZQProfileChooserController *chooser = profileChooseController();
    if (m_mediaNode)
        chooser->setProfileType(profileTypeOfItem());
    chooser->showProfileChooseListAtWindow(window);
    chooser->resetDefault();
    m_onlyPresentChooser = true;
}

void ZQProfileController::setCancelButtonHidden(bool hidden)
{
    profileChooseController()->setCancelButtonHidden(hidden);
}

void ZQProfileController::setChooserShowType(int type)
{
    profileChooseController()->setProfileType(type);
}

void ZQProfileController::setChooserDoneAction(const std::shared_ptr<ZQAction> &action)
{
    profileChooseController()->setDoneAction(action);
}

void ZQProfileController::profileButtonClick()
{
    ZQProfileChooserController *chooser = profileChooseController();
    chooser->setProfileType(profileTypeOfItem());
    chooser->resetDefault();
    chooser->setCancelButtonHidden(false);
    chooser->showProfileChooseListAtWindow(m_settingPanel.data());
    m_onlyPresentChooser = false;
}
