#pragma once
// The sound level meter of the camera recorder: a horizontal bar over -60..0 dBFS, green up to
// -18, yellow up to -6, red above, with the level written beside it.

#include <QtWidgets/QWidget>

#include <limits>

class ZQWaveView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFloorDecibels = -60.0;

    explicit ZQWaveView(QWidget *parent = nullptr);

    // The RMS level in dBFS; -inf (silence) and anything below the floor show an empty bar.
    void setLevel(double decibels);
    double level() const { return m_level; }
    // The bar's filled share, 0..1.
    double fillFraction() const;
    // Does nothing: the level comes through setLevel.
    void appendData(const QByteArray &) {}

    QSize sizeHint() const override { return QSize(220, 18); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = -std::numeric_limits<double>::infinity();
};
