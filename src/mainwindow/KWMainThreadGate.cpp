/*
 * Carries calls to the thread of a context object as queued invocations. The gate and its queued
 * lambdas share one State, whose mutex orders posting against closing and whose condition variable
 * wakes waiters when a call has finished or the gate has closed. Closing is final.
 */
#include "mainwindow/KWMainThreadGate.h"

#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <condition_variable>
#include <mutex>

// Held by shared_ptr, so a lambda still queued after the gate is gone can lock it and find it
// closed.
struct KWMainThreadGate::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

KWMainThreadGate::KWMainThreadGate(QObject *context)
    : m_state(std::make_shared<State>()), m_context(context)
{
}

KWMainThreadGate::~KWMainThreadGate()
{
    close();
}

bool KWMainThreadGate::runAndWait(std::function<void()> call)
{
    QObject *context = m_context.data();
    if (!context || isClosed())
        return false;
    // Queueing to its own thread and then waiting would deadlock.
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    struct Done {
        bool ran = false;
        bool finished = false;
    };
    // Shared, because a waiter woken by close() returns while its lambda may still be queued.
    auto done = std::make_shared<Done>();
    std::shared_ptr<State> state = m_state;
    std::unique_lock lock(state->mutex);
    // Posted under the lock: the owner closes the gate before it goes away, so an open gate
    // here means the context is still alive while the call is posted.
    if (state->closed || !m_context)
        return false;
    QMetaObject::invokeMethod(context, [state, done, call = std::move(call)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                done->finished = true;
                state->changed.notify_all();
                return;
            }
        }
        // The gate closes only on this thread, so it cannot close while the call runs.
        call();
        std::lock_guard lock(state->mutex);
        done->ran = true;
        done->finished = true;
        state->changed.notify_all();
    }, Qt::QueuedConnection);

    // Waiting releases the mutex, which the lambda needs. If close() ends the wait, ran is still
    // false and so is the result.
    state->changed.wait(lock, [&] { return done->finished || state->closed; });
    return done->ran;
}

bool KWMainThreadGate::runLater(std::function<void()> call)
{
    QObject *context = m_context.data();
    if (!context || isClosed())
        return false;
    std::shared_ptr<State> state = m_state;
    std::lock_guard lock(state->mutex);
    if (state->closed || !m_context)
        return false;
    QMetaObject::invokeMethod(context, [state, call = std::move(call)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed)
                return;
        }
        // Runs without the lock, so the call may use the gate itself.
        call();
    }, Qt::QueuedConnection);
    return true;
}

void KWMainThreadGate::close()
{
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    m_state->changed.notify_all();
}

bool KWMainThreadGate::isClosed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closed;
}
