#pragma once
// A check box that shows the pointing-hand cursor over its whole frame.

#include <QtWidgets/QCheckBox>

class KWCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit KWCheckBox(QWidget *parent = nullptr);
    explicit KWCheckBox(const QString &text, QWidget *parent = nullptr);
    ~KWCheckBox() override;
};
