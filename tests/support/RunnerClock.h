#pragma once
// A clock for the process runners that the test moves on, so that minutes of the runners' time
// pass in seconds: real time counted at a chosen rate, plus steps the test takes. While one
// exists, every runner of the process reads it; the steady clock comes back when it goes.

#include "platform/KWProcessRunner.h"

#include <chrono>
#include <mutex>

namespace velmora::test {

class RunnerClock {
public:
    using Clock = KWProcessRunner::Clock;

    RunnerClock()
    {
        std::lock_guard lock(mutex());
        state() = State{Clock::now(), Clock::now(), 1};
        KWProcessRunner::setTimeSource(&RunnerClock::now);
    }
    ~RunnerClock() { KWProcessRunner::setTimeSource(nullptr); }
    RunnerClock(const RunnerClock &) = delete;
    RunnerClock &operator=(const RunnerClock &) = delete;

    // From now on each real millisecond counts this many on the clock.
    static void setRate(int rate)
    {
        std::lock_guard lock(mutex());
        State &s = state();
        s.clockBase = timeLocked(s);
        s.realBase = Clock::now();
        s.rate = rate;
    }
    // The clock moves on at once by this much.
    static void advance(std::chrono::milliseconds step)
    {
        std::lock_guard lock(mutex());
        state().clockBase += step;
    }
    static Clock::time_point now()
    {
        std::lock_guard lock(mutex());
        return timeLocked(state());
    }

private:
    struct State {
        Clock::time_point realBase;
        Clock::time_point clockBase;
        int rate = 1;
    };
    static Clock::time_point timeLocked(const State &s) { return s.clockBase + (Clock::now() - s.realBase) * s.rate; }
    static State &state()
    {
        static State s;
        return s;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
};

// Milliseconds between two times of the runners' clock.
inline qint64 clockMs(RunnerClock::Clock::time_point from, RunnerClock::Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace velmora::test
