#pragma once
// Helpers of the DVD backup module tests: stand-in programs, environment overrides, the child
// processes of this test process, an event counter and DVD items made by hand.

#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWDVDBackupModules.h"
#include "convertAndProfile/encoder/KWMEncoder.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/ZQDVDSourceInfo.h"
#include "support/ChildProcesses.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace velmora::test {

// A bash script in a fresh folder, executable; returns its path.
inline QString writeScript(const QString &name, const QByteArray &body)
{
    const QString path = makeTempDir() + QLatin1Char('/') + name;
    writeFile(path, "#!/bin/bash\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Sets an environment variable for the scope and restores the previous state.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Counts the events a module sends.
struct EventCounter {
    static inline std::atomic<int> started{0};
    static inline std::atomic<int> other{0};
    static void reset()
    {
        started = 0;
        other = 0;
    }
    static void callback(void *, int32_t event)
    {
        (event == KWEncoderEventStarted ? started : other)++;
    }
};

// The record's arguments in use.
inline QStringList argumentWords(const KWArgument *argument)
{
    QStringList words;
    for (int i = 0; argument && i < argument->argc; ++i)
        words.append(QString::fromUtf8(argument->argv[i]));
    return words;
}

struct ArgumentDeleter {
    void operator()(KWArgument *argument) const { KWArgumentDestroy(argument); }
};
using ArgumentPtr = std::unique_ptr<KWArgument, ArgumentDeleter>;

// Runs a record's vector through a module's start function.
template <typename Start>
int startWith(Start start, const KWArgument &argument)
{
    return start(argument.argc, const_cast<char **>(argument.argv), argument.duration);
}

inline KWConvertOptions optionsWithOutputDir(const QString &folder)
{
    KWConvertOptions options{};
    EXPECT_TRUE(KWConvertOptionsSetOutputDir(&options, folder));
    return options;
}

// A backup profile: the file suffix and the video bitrate are all the backup builders read.
inline std::shared_ptr<KWProfile> backupProfile(const QString &suffix, const QString &bitrate = QStringLiteral("2000"))
{
    auto profile = KWProfile::parserFromContentOfFile(QString());
    profile->setFileNameSuffix(suffix);
    auto quality = std::make_shared<ZQVideoQuality>();
    quality->setCurrentValue(bitrate);
    profile->setVideoQuality(quality);
    return profile;
}

// Gives the item a node info with that output name.
inline void giveOutputName(KWDVDNode &node, const QString &name)
{
    auto info = std::make_shared<KWNodeInfo>();
    info->setOutputName(name);
    node.setNodeInfo(info);
}

} // namespace velmora::test
