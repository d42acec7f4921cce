/*
 * Keeps one process-wide animation factor, read from the environment on first use and replaceable
 * later from any thread.
 */
#include "mainwindow/KWAnimation.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <atomic>
#include <cmath>

namespace {

double startingScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("VELMORA_ANIMATION_SCALE").toDouble(&ok);
    // An unset, unreadable or negative value means normal speed, whereas the setter turns a
    // negative one into 0.
    return ok && scale >= 0 ? scale : 1.0;
}

std::atomic<double> &timeScale()
{
    static std::atomic<double> scale{startingScale()};
    return scale;
}

} // namespace

double KWAnimationTimeScale()
{
    return timeScale();
}

void KWSetAnimationTimeScale(double scale)
{
    timeScale() = scale >= 0 ? scale : 0.0;
}

int KWScaledAnimationDuration(int milliseconds)
{
    return static_cast<int>(std::lround(milliseconds * timeScale()));
}
