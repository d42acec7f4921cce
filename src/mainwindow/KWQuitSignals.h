#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal that started the program was closed) ask the
// application to quit: the handler writes one byte into a socket pair (all a signal handler may
// safely do) and the GUI thread, woken by a socket notifier, emits quitRequested(). Whoever
// receives it quits as the user's Quit does. Without the SIGHUP handler a closed terminal would
// end the program at once, in the middle of a run.

#include <QtCore/QObject>

class QSocketNotifier;

class KWQuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit KWQuitSignals(QObject *parent = nullptr);
    // Puts the default handlers back.
    ~KWQuitSignals() override;

Q_SIGNALS:
    // The signal number that arrived (SIGTERM, SIGINT or SIGHUP).
    void quitRequested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
