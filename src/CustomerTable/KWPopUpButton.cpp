/*
 * Emits the signal before the base class opens the list, so directly connected slots finish
 * refilling it first.
 */
#include "CustomerTable/KWPopUpButton.h"

void KWPopUpButton::showPopup()
{
    Q_EMIT willPopUp();
    QComboBox::showPopup();
}
