#pragma once
// The editor's window: a window-modal sheet over the main window. It has no Cancel: Escape and
// the window's close button run the editor's Done, since every control has written the item.
// Return in a field takes the field's value and leaves the sheet open, as in a time field.

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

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

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A field has taken its value when Return reaches the sheet (a number box or a text field
        // hands the key on after committing it): it is not the default button's.
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QWidget *focus = focusWidget();
        const bool inField = qobject_cast<const QAbstractSpinBox *>(focus) || qobject_cast<const QLineEdit *>(focus);
        if (isReturn && inField && isAncestorOf(focus)) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    std::function<void()> m_done;
    bool m_ending = false;
};
