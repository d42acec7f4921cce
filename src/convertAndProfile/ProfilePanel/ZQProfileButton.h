#pragma once
// A push button with a small dark-gray triangle near its right end, for buttons that open a list.

#include <QtWidgets/QPushButton>

class ZQProfileButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZQProfileButton(const QString &text = QString(), QWidget *parent = nullptr);
    ~ZQProfileButton() override;

    // The triangle's corners for a button of the size: with (x, y) = (w - 20, (h - 6) / 2), the
    // points (x + 3, y + 6), (x, y) and (x + 6, y).
    static QPolygonF triangleForSize(const QSizeF &size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
