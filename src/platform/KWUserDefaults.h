#pragma once
// User defaults over QSettings (organisation "Quorvane", application "Velmora").
// Registered defaults answer for absent keys and are never written. Thread-safe.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>

class QSettings;

inline const QString kKWAppleLanguagesKey = QStringLiteral("AppleLanguages");

class KWUserDefaults {
public:
    static KWUserDefaults &standardUserDefaults();

    // A defaults store over the given settings file (tests); the standard one uses QSettings'
    // native place for "Quorvane"/"Velmora".
    explicit KWUserDefaults(const QString &filePath = QString());
    ~KWUserDefaults();

    QVariant objectForKey(const QString &key) const;   // null QVariant when absent everywhere
    void setObject(const QString &key, const QVariant &value);   // a null value removes the key
    void removeObjectForKey(const QString &key);
    bool hasStoredValue(const QString &key) const;     // ignores registered defaults

    QString stringForKey(const QString &key) const;    // null QString when absent or not text
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    void registerDefaults(const QVariantMap &defaults);
    bool synchronize();

    // "AppleLanguages" when stored or registered, else the system's UI languages.
    QStringList appleLanguages() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};
