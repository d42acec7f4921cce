/*
 * Limits typed text to short runs of digits and converts between such text and integers.
 * validate() judges the text as it is edited, while the two static conversions apply none of its
 * checks.
 */
#include "convertAndProfile/ProfilePanel/UXDigitalNumberFormater.h"

#include "Utilities/KWFormat.h"

#include <QtCore/QCoreApplication>

UXDigitalNumberFormater::UXDigitalNumberFormater(QObject *parent) : QValidator(parent) {}

UXDigitalNumberFormater::~UXDigitalNumberFormater() = default;

UXDigitalNumberFormater *UXDigitalNumberFormater::formater(QObject *parent)
{
    return new UXDigitalNumberFormater(parent);
}

QValidator::State UXDigitalNumberFormater::validate(QString &input, int &) const
{
    if (input.size() > kUXDigitalNumberMaxLength)
        return Invalid;
    for (const QChar c : input) {
        // Compares with ASCII digits, so a sign, a space or a digit of another script is refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Invalid;
    }
    return input.isEmpty() ? Intermediate : Acceptable;
}

QString UXDigitalNumberFormater::stringForObjectValue(const QVariant &value)
{
    return KWFormat("%d", value.toInt());
}

std::optional<int> UXDigitalNumberFormater::getObjectValueForString(const QString &text, QString *errorDescription)
{
    if (text.isNull()) {
        if (errorDescription)
            *errorDescription = QCoreApplication::translate("UXDigitalNumberFormater", "Couldn't convert  to int");
        return std::nullopt;
    }
    // Only null text counts as failure: toInt() turns empty or non-numeric text into 0.
    return text.toInt();
}
