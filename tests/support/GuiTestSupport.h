#pragma once
// Helpers of the widget tests: screenshots and the main window as a launch opens it.

#include <QtCore/QString>

#include <memory>

class KWFakePlatformActions;
class QWidget;
class ZQAppController;

namespace velmora::test {

// Saves a picture of the widget as <name>.png (a name may already end in ".png") into the folder
// VELMORA_SCREENSHOT_DIR names; nothing when it is not set or there is no widget. Pending paints
// land first. Under a real X server the whole screen is saved beside it as <name>-screen.png.
void saveScreenshot(QWidget *widget, const QString &name);

// The main window as a launch opens it: a fresh log, animations that end at once, the fake
// platform actions given (new ones when none), the controller launched and its window exposed.
// Settings a test needs go in before. Null, with a test failure, when the window did not come up.
std::unique_ptr<ZQAppController> launchMainWindow(std::shared_ptr<KWFakePlatformActions> fake = {});

// Ends what launchMainWindow began: the controller is told the program ends and goes, with its
// window; the thumbnail queue and the thread pool are drained, the platform actions and the log
// dropped.
void closeMainWindow(std::unique_ptr<ZQAppController> &controller);

} // namespace velmora::test
