#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "Utilities/KWLog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    ZelkVideoConverterAppDelegate delegate;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &ZelkVideoConverterAppDelegate::applicationWillTerminate);

    if (!delegate.applicationDidFinishLaunching()) {
        // A damaged installation: the alert was shown; end as a normal quit would.
        delegate.applicationWillTerminate();
        return 1;
    }

    // The main window does not exist yet: say so and quit normally.
    const char message[] = "Velmora: the launch steps ran; the main window is not built yet.";
    std::fprintf(stderr, "%s\n", message);
    KWLog("%s", message);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
