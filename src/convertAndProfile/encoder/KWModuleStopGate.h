#pragma once
// When a Stop reaches an encoder module, and what it stops.
//
// The conversion manager calls a module's stop function under its conversion lock at any moment
// of a pass while the module is the current one: before the module's run began (while the
// builder runs), during the run, or after it ended. The gate turns that into:
//   - before the run (Ready): kept, and the run then does not start at all;
//   - during the run (Running): the run's stop action is called at once; it must only signal;
//   - after the run (Finished): ignored, so that it cannot stop a later pass.
// rearm() marks the end of the module's pass (the manager's last call into the module): from
// then on a stop counts for the next run again.
//
// Every function only takes the gate's own short-lived lock (and, in stop(), calls the stop
// action under it), so a stop never waits for a run, and a run's callbacks, which may take the
// manager's lock, never wait for the gate.

#include <functional>
#include <mutex>

class KWModuleStopGate {
public:
    using StopAction = std::function<void()>;

    // A run begins with the action that stops it. False, with the kept stop used up, when a
    // stop came before the run: the run must not start.
    bool begin(StopAction stopAction)
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Ready && m_pending) {
            m_pending = false;
            m_state = State::Finished;
            m_stoppedWhileRunning = true;
            return false;
        }
        m_pending = false;
        m_stoppedWhileRunning = false;
        m_stopAction = std::move(stopAction);
        m_state = State::Running;
        return true;
    }

    // The run ended; true when a stop reached it while it ran.
    bool end()
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Finished;
        m_stopAction = nullptr;
        return m_stoppedWhileRunning;
    }

    // The module's pass is over: a later stop is kept for the next run.
    void rearm()
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Running)
            return;
        m_state = State::Ready;
        m_pending = false;
    }

    void stop()
    {
        std::lock_guard lock(m_mutex);
        switch (m_state) {
        case State::Ready:
            m_pending = true;
            break;
        case State::Running:
            m_stoppedWhileRunning = true;
            if (m_stopAction)
                m_stopAction();
            break;
        case State::Finished:
            break;
        }
    }

    // Whether a stop reached the run that is going on.
    bool stopRequested() const
    {
        std::lock_guard lock(m_mutex);
        return m_state == State::Running && m_stoppedWhileRunning;
    }

private:
    enum class State { Ready, Running, Finished };

    mutable std::mutex m_mutex;
    State m_state = State::Ready;
    bool m_pending = false;
    bool m_stoppedWhileRunning = false;
    StopAction m_stopAction;
};
