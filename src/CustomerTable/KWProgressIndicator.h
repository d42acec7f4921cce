#pragma once
// A twelve-spoke spinner in white. Five neighbouring spokes are dimmed (alpha 0.3 to 0.7) and the
// dim window steps one spoke per frame while animating, 24 frames a second (scaled by the
// animation time scale). The start positions run 0..10 (modulo 11) and a stopped spinner starts
// again at spoke 3. It never hides itself; callers hide it.

#include <QtWidgets/QWidget>

class QTimer;

class KWProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpokeCount = 12;
    static constexpr int kFirstDimSpoke = 3;

    explicit KWProgressIndicator(QWidget *parent = nullptr);
    ~KWProgressIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    // The first spoke of the dim window in the next frame.
    int flag() const { return m_flag; }

    // Spoke k's opacity when the dim window starts at spoke flag.
    static double spokeAlpha(int spoke, int flag);
    // Spoke k's angle in degrees, counter-clockwise from the positive x axis.
    static double spokeAngle(int spoke) { return (kSpokeCount - 1 - spoke) * 30.0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawIndicator(QPainter &painter, const QRectF &rect);

    int m_flag = kFirstDimSpoke;
    QTimer *m_updateTimer;
};
