#include "Utilities/KWApplicationLanguage.h"

#include "platform/KWBundle.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>
#include <QtCore/QVariant>

#include <cstdio>
#include <exception>

const QStringList &KWApplicationLanguageCodes()
{
    static const QStringList codes = {kKWDefaultLanguageCode, QStringLiteral("en"), QStringLiteral("ja"),
                                      QStringLiteral("de"), QStringLiteral("it"), QStringLiteral("fr"),
                                      QStringLiteral("es"), QStringLiteral("ko"), QStringLiteral("pt-PT"),
                                      QStringLiteral("zh-Hant"), QStringLiteral("zh-Hans")};
    return codes;
}

QString KWApplicationLanguageCodeForTag(int tag)
{
    const QStringList &codes = KWApplicationLanguageCodes();
    return tag >= 0 && tag < codes.size() ? codes.at(tag) : QString();
}

QString KWLanguageCodeForLocale(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::English: return QStringLiteral("en");
    case QLocale::Japanese: return QStringLiteral("ja");
    case QLocale::German: return QStringLiteral("de");
    case QLocale::Italian: return QStringLiteral("it");
    case QLocale::French: return QStringLiteral("fr");
    case QLocale::Spanish: return QStringLiteral("es");
    case QLocale::Korean: return QStringLiteral("ko");
    case QLocale::Chinese:
        // zh_TW, zh_HK and zh_MO carry the Traditional script, zh_CN and zh_SG the Simplified.
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh-Hant")
                                                                : QStringLiteral("zh-Hans");
    case QLocale::Portuguese:
        if (locale.territory() == QLocale::Portugal)
            return QStringLiteral("pt-PT");
        break;
    default:
        break;
    }
    return QStringLiteral("en");
}

QString KWLanguageMenuTitle(const QString &code)
{
    if (code == kKWDefaultLanguageCode)
        return code;
    return QLocale(code).nativeLanguageName();
}

void KWSetupApplicationLanguage(KWUserDefaults &defaults, const QLocale &systemLocale)
{
    try {
        defaults.registerDefaults({{kAppCustomizeLanguage, kKWDefaultLanguageCode}});
        const QString chosen = defaults.stringForKey(kAppCustomizeLanguage);
        QString code;
        if (chosen != kKWDefaultLanguageCode && KWApplicationLanguageCodes().contains(chosen)) {
            code = chosen;
        } else {
            if (chosen != kKWDefaultLanguageCode)
                std::fprintf(stderr, "Unknown interface language \"%s\" stored: the system's language is used.\n",
                             qPrintable(chosen));
            code = KWLanguageCodeForLocale(systemLocale);
        }
        defaults.setObject(kKWAppleLanguagesKey, QVariantList{code});
    } catch (const std::exception &) {
        std::fputs("configure application language error, force to use english.\n", stderr);
        defaults.setObject(kKWAppleLanguagesKey, QVariantList{QStringLiteral("en")});
    }
}

void KWSetupApplicationLanguage()
{
    KWSetupApplicationLanguage(KWUserDefaults::standardUserDefaults(), QLocale::system());
}

QStringList KWInstallTranslators(QCoreApplication &application, const QString &code)
{
    QStringList loaded;
    const QLocale locale(code);
    const struct {
        QString name;
        QString folder;
    } catalogues[] = {
        {QStringLiteral("velmora"), KWBundleResourcePath(QStringLiteral("translations"))},
        {QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
    };
    for (const auto &catalogue : catalogues) {
        auto *translator = new QTranslator(&application);
        if (translator->load(locale, catalogue.name, QStringLiteral("_"), catalogue.folder)) {
            application.installTranslator(translator);
            loaded.append(translator->filePath());
        } else {
            delete translator;
        }
    }
    return loaded;
}
