#pragma once
// The main window. A left or right mouse press anywhere in it first takes the keyboard focus off
// the focused field (ending its editing) and is then delivered as usual.

#include <QtWidgets/QMainWindow>

class KWWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KWWindow(QWidget *parent = nullptr);
    ~KWWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
