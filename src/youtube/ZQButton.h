#pragma once
// An image button that draws its own title across its full width, vertically centred, in a
// colour given as "r x g x b x a" (each 0 to 1; white when not set or not four parts). The
// button's own QAbstractButton text stays empty.

#include "CustomerTable/KWButton.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class ZQButton : public KWButton {
    Q_OBJECT
public:
    explicit ZQButton(QWidget *parent = nullptr);
    ~ZQButton() override;

    QString colorCompanets() const { return m_colorCompanets; }
    void setColorCompanets(const QString &components);
    // The colour the title is drawn in.
    QColor titleColor() const;

    // Replaces the drawn title and remeasures it.
    void setTitle(const QString &title);
    QString title() const { return m_customTitle; }
    QSizeF textBounds() const { return m_textBounds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_colorCompanets;
    QString m_customTitle;
    QSizeF m_textBounds;
};
