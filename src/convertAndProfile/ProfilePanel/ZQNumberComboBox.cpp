/*
 * When the line edit reports the end of editing, the typed text is checked, replaced where needed,
 * and sent out with editingEnded. Parsing and choosing the replacement change nothing in the box;
 * the slot alone writes the text back. Typed text is not added to the list of choices.
 */
#include "convertAndProfile/ProfilePanel/ZQNumberComboBox.h"

#include "Utilities/KWFormat.h"

#include <QtWidgets/QLineEdit>

#include <climits>

ZQNumberComboBox::ZQNumberComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &ZQNumberComboBox::onEditingFinished);
}

ZQNumberComboBox::~ZQNumberComboBox() = default;

bool ZQNumberComboBox::isNumeric(const QString &text, int *value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    long long number = 0;
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        if (!overflow) {
            number = number * 10 + (text.at(i).unicode() - '0');
            // Stopping one past INT_MAX leaves room for "-2147483648" and keeps a long digit
            // string from overflowing the long long. The loop still reads the remaining digits, so
            // text after them is noticed.
            if (number > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
    }
    if (i == digitsStart || i != text.size())
        return false;
    long long signedNumber = negative ? -number : number;
    if (overflow || signedNumber > INT_MAX)
        signedNumber = negative ? INT_MIN : INT_MAX;
    if (signedNumber < INT_MIN)
        signedNumber = INT_MIN;
    if (value)
        *value = static_cast<int>(signedNumber);
    return true;
}

// With the initial limits "1500" stays "1500" without gaining a K, "300K" becomes "600K", and
// "abc" becomes "1200K".
QString ZQNumberComboBox::clampedText(const QString &typed) const
{
    QString number = typed;
    if (number.endsWith(QLatin1Char('K')))
        number.chop(1);
    int value = 0;
    if (!isNumeric(number, &value))
        return KWFormat("%dK", m_defaultValue);
    if (value < m_minValue)
        return KWFormat("%dK", m_minValue);
    if (value > m_maxValue)
        return KWFormat("%dK", m_maxValue);
    return typed;
}

void ZQNumberComboBox::onEditingFinished()
{
    const QString text = clampedText(currentText());
    if (text != currentText())
        setEditText(text);
    Q_EMIT editingEnded(text);
}
