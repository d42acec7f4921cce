#pragma once
// A cubic Bezier timing curve over four control points P0..P3. Its value at a time t (clamped to
// 0..1) is the curve's y at parameter t: the x coordinates take no part. ZQMediaTimeFunction also
// scales the time and the value.

#include <QtCore/QPointF>

#include <array>
#include <memory>

class ZQTimeFunction {
public:
    // P0 (0, 0), P1 and P2 (0.5, 0.5), P3 (1, 1); type 0.
    ZQTimeFunction();
    // P1 and P2 given; P0 (0, 0) and P3 (1, 1).
    ZQTimeFunction(const QPointF &p1, const QPointF &p2);
    virtual ~ZQTimeFunction() = default;

    static std::shared_ptr<ZQTimeFunction> timeFunctionWithType(int type);

    // Stores the type; the control points stay as they are.
    void changeTimeFuncType(int type);
    int funcType() const { return m_funcType; }
    std::array<QPointF, 4> points() const { return m_points; }

    virtual double valueWithTime(double t) const;

private:
    std::array<QPointF, 4> m_points;
    int m_funcType = 0;
};

class ZQMediaTimeFunction : public ZQTimeFunction {
public:
    // The scales (time, value) are (1, 1).
    ZQMediaTimeFunction() = default;
    ZQMediaTimeFunction(const QPointF &p1, const QPointF &p2) : ZQTimeFunction(p1, p2) {}
    ZQMediaTimeFunction(const QPointF &p1, const QPointF &p2, double timeScale, double valueScale);

    void setXYValue(double timeScale, double valueScale);
    QPointF XYValue() const { return m_xy; }

    // The curve's value at x / time scale, times the value scale.
    double valueWithTime(double x) const override;

private:
    QPointF m_xy{1, 1};
};
