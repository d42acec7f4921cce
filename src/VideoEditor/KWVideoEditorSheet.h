#pragma once
// The editor's window: a window-modal sheet over the main window. It has no Cancel: Escape and
// the window's close button run the editor's Done, since every control has written the item.

#include <QtWidgets/QDialog>

#include <functional>

class KWEditorSheet : public QDialog {
public:
    explicit KWEditorSheet(std::function<void()> done) : m_done(std::move(done)) {}

    // Shows the sheet over window (window-modal).
    void beginOn(QWidget *window)
    {
        if (window && parentWidget() != window)
            setParent(window, windowFlags());
        setWindowModality(Qt::WindowModal);
        open();
    }
    // Ends the sheet without running Done again.
    void endSheet()
    {
        m_ending = true;
        QDialog::done(QDialog::Accepted);
        m_ending = false;
    }
    void reject() override
    {
        if (!m_ending && m_done)
            m_done();
    }

private:
    std::function<void()> m_done;
    bool m_ending = false;
};
