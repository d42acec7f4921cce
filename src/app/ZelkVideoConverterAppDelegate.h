#pragma once
// The application delegate: the launch sequence and the clean quit.

#include <QtCore/QObject>

class ZelkVideoConverterAppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs the launch steps: the application data folder, the first log lines.
    void applicationDidFinishLaunching();
    // Tells every observer that the application quits, then removes the private temporary folder.
    void applicationWillTerminate();
};
