#pragma once
// Calls from a worker thread into the GUI thread, waiting for them or not, that can be abandoned:
// once the gate is closed (the owner goes away or the application quits), a waiting worker wakes
// at once and calls that have not started yet never run. A worker that waits on the GUI thread
// therefore can never hold up a quit, and a call never runs on a destroyed owner.

#include <QtCore/QPointer>
#include <QtCore/QObject>

#include <functional>
#include <memory>

class KWMainThreadGate {
public:
    // Calls run in the thread of context (the GUI thread) and are dropped with it.
    explicit KWMainThreadGate(QObject *context);
    ~KWMainThreadGate();
    KWMainThreadGate(const KWMainThreadGate &) = delete;
    KWMainThreadGate &operator=(const KWMainThreadGate &) = delete;

    // Runs call in the context's thread and waits until it returned (directly when the caller is
    // that thread). False when the gate was closed before the call ran or while waiting.
    bool runAndWait(std::function<void()> call);
    // Queues call for the context's thread without waiting. False when the gate is closed.
    bool runLater(std::function<void()> call);
    // Context thread only: wakes every waiting worker and drops every queued call.
    void close();
    bool isClosed() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QPointer<QObject> m_context;
};
