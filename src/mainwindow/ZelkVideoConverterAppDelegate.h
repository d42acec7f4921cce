#pragma once
// The application delegate: the launch sequence and the clean quit.

#include <QtCore/QObject>

class ZelkVideoConverterAppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs the launch steps in order: the integrity check of the shipped category lists, the
    // settings (the home page on a version's first run), the application data folder and the
    // run's first log line. False when the application must end (a damaged installation).
    bool applicationDidFinishLaunching();
    // Saves the settings and the recent profiles, tells every observer that the application
    // quits, then removes the private temporary folder.
    void applicationWillTerminate();

    // The product's home page, opened on the first run of a version; a defaults setting.
    static QString homePageAddress();
};

inline const QString kKWHomePageURLKey = QStringLiteral("KWHomePageURL");
inline const QString kKWHomePageDefaultURL = QStringLiteral("https://www.quorvane.com/velmora/");
