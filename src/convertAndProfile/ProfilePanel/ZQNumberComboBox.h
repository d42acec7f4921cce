#pragma once
// The editable combo box of the video bitrate (kbit/s). When editing ends the typed text, less a
// trailing "K", is read as a whole number: one within the limits stays as typed, one below or
// above them shows the limit ("%dK"), and a text that is no whole number shows the default.

#include <QtWidgets/QComboBox>

class ZQNumberComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ZQNumberComboBox(QWidget *parent = nullptr);
    ~ZQNumberComboBox() override;

    int minValue() const { return m_minValue; }
    void setMinValue(int value) { m_minValue = value; }
    int maxValue() const { return m_maxValue; }
    void setMaxValue(int value) { m_maxValue = value; }
    int defaultValue() const { return m_defaultValue; }
    void setDefaultValue(int value) { m_defaultValue = value; }

    // Whether the text is one whole number (leading white space and a sign allowed) and nothing
    // else; its value goes to value. A number beyond the integer range is held at the range's
    // end, so it counts as above the maximum (or below the minimum).
    static bool isNumeric(const QString &text, int *value);
    // The text editing ends with: the typed text, or the limit or default it is replaced by.
    QString clampedText(const QString &typed) const;

Q_SIGNALS:
    // Editing ended; the text has been clamped.
    void editingEnded(const QString &text);

private:
    void onEditingFinished();

    int m_minValue = 600;
    int m_defaultValue = 1200;
    int m_maxValue = 2000;
};
