#pragma once
// The main window. A left or right mouse press anywhere in it outside the focused field first
// takes the keyboard focus off that field (ending its editing) and is then delivered as usual; a
// press on a field that takes the focus leaves the field focused.

#include <QtWidgets/QMainWindow>

#include <functional>

class QDialog;

class KWWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KWWindow(QWidget *parent = nullptr);
    ~KWWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The window's open sheet: a visible window-modal dialog among its direct children; null when
// none is open.
QDialog *KWOpenSheetOfWindow(QWidget *window);

// Runs show in context once the window has no open sheet: at once when it has none, else after
// that sheet (and any opened meanwhile) ended. Sheets so open one after the other instead of one
// hiding another. Nothing runs when context or the window goes first.
void KWShowAfterOpenSheet(QWidget *window, QObject *context, std::function<void()> show);
