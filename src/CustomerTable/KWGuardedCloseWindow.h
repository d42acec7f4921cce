#pragma once
// A tool window whose closing is asked of its controller first: shouldClose may refuse it (a
// recording is running); willClose runs once it is accepted.

#include <QtGui/QCloseEvent>
#include <QtWidgets/QWidget>

#include <functional>

class KWGuardedCloseWindow : public QWidget {
public:
    std::function<bool()> shouldClose;
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (shouldClose && !shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        if (willClose)
            willClose();
    }
};
