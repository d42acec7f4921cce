#pragma once
// A pop-up button that tells when it is about to open, so that its owner can fill it afresh.

#include <QtWidgets/QComboBox>

class KWPopUpButton : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

Q_SIGNALS:
    void willPopUp();
};
