#pragma once
// A fake application folder for the profile tests: VELMORA_BUNDLE_PATH points at it while the
// object lives, with the two profile folders and an Info.plist naming the application.

#include "convertAndProfile/KWProfileManager.h"
#include "platform/KWPropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

namespace velmora::test {

class FakeBundle {
public:
    static constexpr char kVariable[] = "VELMORA_BUNDLE_PATH";

    FakeBundle() : m_previous(qgetenv(kVariable)), m_root(makeTempDir() + QStringLiteral("/Velmora"))
    {
        QDir().mkpath(m_root + QStringLiteral("/Contents/Resources/configFiles/Profiles/Video"));
        QDir().mkpath(m_root + QStringLiteral("/Contents/Resources/configFiles/Profiles/DVD"));
        KWPropertyList::writeFile(m_root + QStringLiteral("/Contents/Info.plist"),
                                  QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Velmora")}},
                                  KWPropertyList::Format::Xml);
        qputenv(kVariable, m_root.toUtf8());
    }
    ~FakeBundle() { qputenv(kVariable, m_previous); }
    FakeBundle(const FakeBundle &) = delete;
    FakeBundle &operator=(const FakeBundle &) = delete;

    QString root() const { return m_root; }

    // Writes <type folder>/<name>.plist as XML and returns its path.
    QString write(int type, const QString &name, const QVariant &value) const
    {
        const QString path = KWProfileManager::profileFolderOfType(type) + QLatin1Char('/') + name
            + QStringLiteral(".plist");
        EXPECT_TRUE(KWPropertyList::writeFile(path, value, KWPropertyList::Format::Xml)) << path.toStdString();
        return path;
    }

private:
    QByteArray m_previous;
    QString m_root;
};

} // namespace velmora::test
