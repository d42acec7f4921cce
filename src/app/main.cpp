#include "Utilities/KWApplicationLanguage.h"
#include "mainwindow/KWSingleInstance.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "platform/KWFrameTransport.h"
#include "platform/KWMachineNumbers.h"
#include "platform/KWTemporaryFolder.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Qt's own command-line options that take a value: their value is no path either.
bool takesValue(const char *option)
{
    static const char *const options[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                          "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-display",
                                          "-geometry", "-title", "-style", "-stylesheet", "-session"};
    for (const char *known : options) {
        if (std::strcmp(option, known) == 0 || (option[0] == '-' && std::strcmp(option + 1, known) == 0))
            return true;
    }
    return false;
}

// The paths on the command line (the files handed over), absolute and clean; options start
// with "-".
QStringList commandLinePaths(int argc, char **argv)
{
    QStringList paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && argument[0] == '-') {
            if (takesValue(argument))
                ++i;
        } else {
            paths.append(QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argument)).absoluteFilePath()));
        }
    }
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    // A running instance takes this start's files (or comes to the front) and this start ends.
    const QStringList paths = commandLinePaths(argc, argv);
    KWSingleInstance instance;
    QString why;
    switch (instance.claimOrHandOver(paths, &why)) {
    case KWSingleInstance::Start::HandedOver:
        return 0;
    case KWSingleInstance::Start::Failed:
        // The files are not lost: this start opens its own window with them.
        std::fprintf(stderr, "Velmora: runs on its own, as the running instance could not take the files: %s\n",
                     qPrintable(why));
        break;
    case KWSingleInstance::Start::Primary:
        if (!why.isEmpty())
            std::fprintf(stderr, "Velmora: runs without taking files from other starts: %s\n", qPrintable(why));
        break;
    }

    // Frame objects and sockets of previews whose program died without cleaning up, and the
    // private folders (merge parts, work files) of programs that died.
    KWFrameRemoveLeftovers(::getuid());
    KWTemporaryFolder::removeAbandonedFolders();

    KWSetupApplicationLanguage();
    QApplication app(argc, argv);
    KWUseMachineNumbers();
    app.setQuitOnLastWindowClosed(false);
    KWInstallTranslators(app, KWUserDefaults::standardUserDefaults().appleLanguages().value(0));

    ZQAppController controller;
    ZelkVideoConverterAppDelegate delegate;
    delegate.setAppController(&controller);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &ZelkVideoConverterAppDelegate::applicationWillTerminate);

    delegate.quitOnSignals();

    instance.listen();
    QObject::connect(&instance, &KWSingleInstance::filesHandedOver, &delegate,
                     &ZelkVideoConverterAppDelegate::applicationOpenFiles);
    QObject::connect(&instance, &KWSingleInstance::raiseRequested, &delegate,
                     &ZelkVideoConverterAppDelegate::raiseMainWindow);

    if (!paths.isEmpty())
        delegate.applicationOpenFiles(paths);
    if (!delegate.applicationDidFinishLaunching()) {
        // A damaged installation: its alert is open and ends the loop when dismissed.
        if (QApplication::topLevelWidgets().isEmpty()) {
            delegate.applicationWillTerminate();
            return 1;
        }
    }
    return app.exec();
}
