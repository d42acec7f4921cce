#pragma once
// The validator of the custom width and height fields: at most four characters, each a digit
// 0 to 9. It also turns numbers into text and back as the fields show them.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QValidator>

#include <optional>

inline constexpr int kUXDigitalNumberMaxLength = 4;

class UXDigitalNumberFormater : public QValidator {
    Q_OBJECT
public:
    explicit UXDigitalNumberFormater(QObject *parent = nullptr);
    ~UXDigitalNumberFormater() override;

    // A new formatter owned by parent.
    static UXDigitalNumberFormater *formater(QObject *parent);

    // Kept with the formatter; not used.
    QString format() const { return m_format; }
    void setFormat(const QString &format) { m_format = format; }

    // Four digits or fewer are acceptable (the empty text is intermediate); anything else is
    // refused.
    State validate(QString &input, int &pos) const override;

    // "%d" of the value's integer value.
    static QString stringForObjectValue(const QVariant &value);
    // The text's integer value; a null text fails with "Couldn't convert  to int".
    static std::optional<int> getObjectValueForString(const QString &text, QString *errorDescription = nullptr);

private:
    QString m_format;
};
