/*
 * Evaluates cubic Bezier timing curves from the y values of four fixed control points; the derived
 * class converts its input to the base curve's 0..1 range and scales the result.
 */
#include "imageToVideo/ZQTimeFunction.h"

#include <algorithm>

ZQTimeFunction::ZQTimeFunction()
    : ZQTimeFunction(QPointF(0.5, 0.5), QPointF(0.5, 0.5))
{
}

ZQTimeFunction::ZQTimeFunction(const QPointF &p1, const QPointF &p2)
    : m_points{QPointF(0, 0), p1, p2, QPointF(1, 1)}
{
}

// Functions of different types differ in funcType() alone; all have the default points.
std::shared_ptr<ZQTimeFunction> ZQTimeFunction::timeFunctionWithType(int type)
{
    auto function = std::make_shared<ZQTimeFunction>();
    function->changeTimeFuncType(type);
    return function;
}

void ZQTimeFunction::changeTimeFuncType(int type)
{
    if (type != m_funcType)
        m_funcType = type;
}

double ZQTimeFunction::valueWithTime(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    // The default points do not give a straight line: t = 0.25 yields 0.296875, t = 0.5 yields
    // 0.5.
    return u * u * u * m_points[0].y() + 3 * u * u * t * m_points[1].y() + 3 * u * t * t * m_points[2].y()
           + t * t * t * m_points[3].y();
}

ZQMediaTimeFunction::ZQMediaTimeFunction(const QPointF &p1, const QPointF &p2, double timeScale, double valueScale)
    : ZQTimeFunction(p1, p2)
    , m_xy(timeScale, valueScale)
{
}

void ZQMediaTimeFunction::setXYValue(double timeScale, double valueScale)
{
    m_xy = QPointF(timeScale, valueScale);
}

double ZQMediaTimeFunction::valueWithTime(double x) const
{
    // A time scale of 0 would divide by zero: the curve is then at its end.
    const double t = m_xy.x() != 0 ? x / m_xy.x() : 1;
    // The qualified call avoids calling this override again. With default points and scales (2,
    // 10), x = 1 gives t = 0.5 and the result 5.
    return ZQTimeFunction::valueWithTime(t) * m_xy.y();
}
