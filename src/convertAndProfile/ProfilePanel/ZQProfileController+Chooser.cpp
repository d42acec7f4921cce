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
        // The chooser shown alone works on the item it was opened for; ended without Done, it
        // forgets that item so the next chooser does not inherit it. Done has already handed
        // the choice over (and cleared the item) by then.
        connect(m_profileChooseController, &ZQProfileChooserController::sheetDidEnd, this, [this](bool done) {
            if (!done && m_onlyPresentChooser)
                setMediaNode(nullptr);
        });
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
