#pragma once
// A rounded grey toggle button whose title follows its state: "Customize" when on, "Cancel"
// when off. A click flips the state.

#include <QtWidgets/QAbstractButton>

class ZQCustomizeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZQCustomizeButton(QWidget *parent = nullptr);
    ~ZQCustomizeButton() override;

    // Sets the state and redraws.
    void setState(bool on);
    bool state() const { return isChecked(); }
    // The title drawn for the current state.
    QString currentTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
