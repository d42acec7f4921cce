// The media loader driven through its sheets: items reach the blocker on the GUI thread in path
// order, Cancel and quitting stop a load promptly, paths that cannot be probed are skipped
// without being opened and named with the reason in one non-modal alert, and the end
// notification is posted once per load that showed the sheet.

#include "mainwindow/KWFileLoader.h"

#include "Utilities/KWLog.h"
#include "Utilities/ZQAction.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWThumbnailCapture.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;
using velmora::test::readFile;

namespace {

// Generous: a load pauses 0.5 s per file and the machine may be busy.
constexpr int kLoadTimeoutMs = 30000;

QString pathOf(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (auto file = std::dynamic_pointer_cast<KWFileNode>(item))
        return file->path();
    return QString();
}

class KWFileLoaderGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(640, 480);
        m_window.show();
        KWNotificationCenter::defaultCenter().addObserver(this, kKWMediaFileLoadFinishedNotification,
                                                          [this](const KWNotification &notification) {
                                                              m_notifications.append(notification.userInfo);
                                                              if (m_onFinished)
                                                                  m_onFinished();
                                                          });
        m_blocker = ZQAction::actionWithInvoker([this](const std::any &object, const std::any &) {
            if (QThread::currentThread() != qApp->thread())
                m_offGuiThreadCalls++;
            m_items.append(std::any_cast<std::shared_ptr<ZQBasicMediaNode>>(object));
        });
    }
    void TearDown() override
    {
        KWNotificationCenter::defaultCenter().removeObserver(this);
        // File items queue a thumbnail grab, slideshows a thumbnail job: both must end while the
        // application object still exists (image decoding needs it). Each grab starts an engine,
        // one after another: on a busy machine a test's grabs take far longer than its loads.
        EXPECT_TRUE(KWCaptureController::shareCaptureQueue()->waitForDone(4 * kLoadTimeoutMs));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Copies of the small fixture movie named a.mp4, b.mp4, ... in a fresh folder.
    static QStringList movieCopies(int count)
    {
        const QString source = fixturePath(QStringLiteral("media/small.mp4"));
        const QString folder = makeTempDir();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = folder + QLatin1Char('/') + QChar(u'a' + i) + QStringLiteral(".mp4");
            EXPECT_TRUE(QFile::copy(source, path));
            paths.append(path);
        }
        return paths;
    }

    bool waitForNotifications(int count, int timeoutMs = kLoadTimeoutMs)
    {
        return QTest::qWaitFor([&] { return m_notifications.size() >= count; }, timeoutMs);
    }

    // The left-out alert once it is on screen; null when none comes.
    static QMessageBox *leftOutAlertOf(const KWFileLoader &loader)
    {
        const bool shown =
            QTest::qWaitFor([&] { return loader.leftOutAlert() && loader.leftOutAlert()->isVisible(); }, kLoadTimeoutMs);
        return shown ? loader.leftOutAlert() : nullptr;
    }

    QStringList itemPaths() const
    {
        QStringList paths;
        for (const auto &item : m_items)
            paths.append(pathOf(item));
        return paths;
    }

    QWidget m_window;
    std::shared_ptr<ZQAction> m_blocker;
    QList<std::shared_ptr<ZQBasicMediaNode>> m_items;
    int m_offGuiThreadCalls = 0;
    QList<QVariantMap> m_notifications;
    std::function<void()> m_onFinished;
};

TEST_F(KWFileLoaderGuiTest, VideoFilesArriveInOrderAndAFileWithoutVideoIsSkipped)
{
    const QStringList copies = movieCopies(3);
    const QString audioOnly = fixturePath(QStringLiteral("probe/audio-only.mp4"));
    KWFileLoader loader;

    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[0], audioOnly, copies[1], copies[2]},
                                                                   m_blocker);
    ASSERT_TRUE(loader.panel()->isVisible());
    EXPECT_EQ(loader.panel()->parentWidget(), &m_window);
    EXPECT_EQ(loader.panel()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(loader.isLoading());
    EXPECT_EQ(loader.cancelButton()->text(), QStringLiteral("Cancel"));

    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(itemPaths(), copies);
    EXPECT_EQ(m_offGuiThreadCalls, 0);
    for (const auto &item : m_items) {
        EXPECT_EQ(item->mediaType(), kZQMediaTypeFile);
        // Made on the worker, observed on the GUI thread.
        EXPECT_EQ(item->notifier()->thread(), qApp->thread());
    }
    EXPECT_EQ(m_notifications.first().value(kKWMediaLoadTypeKey), QVariant(1));
    EXPECT_FALSE(loader.panel()->isVisible());
    EXPECT_FALSE(loader.isLoading());
    EXPECT_NE(loader.indicator()->maximum(), 0) << "the indicator still spins";
    EXPECT_EQ(loader.textfield()->text(), QStringLiteral("Loading c.mp4"));

    // A file that probes without a video stream is no failure of the probe, but it is named
    // with its reason in an alert that leaves the window free.
    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("create video node ok ") + audioOnly));
    EXPECT_FALSE(log.contains(QStringLiteral("Create video node failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Not added to the task list: ") + audioOnly + QStringLiteral(": sound only, no picture.")))
        << log.toStdString();
    QMessageBox *alert = leftOutAlertOf(loader);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("A file was not added to the task list."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("audio-only.mp4: sound only, no picture"));
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_EQ(alert->parentWidget(), &m_window);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QTest::qWait(700);
    EXPECT_EQ(m_notifications.size(), 1);
}

TEST_F(KWFileLoaderGuiTest, CancelWhileTheThirdFileIsProbedKeepsItAndStops)
{
    const QStringList copies = movieCopies(5);
    KWFileLoader loader;
    // Checked on every pass of the event loop: the message of a file is shown just before the
    // worker probes it.
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (loader.textfield()->text() == QStringLiteral("Loading c.mp4") && loader.cancelButton()->isEnabled())
            QTest::mouseClick(loader.cancelButton(), Qt::LeftButton);
    });
    watcher.start();

    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, copies, m_blocker);
    ASSERT_TRUE(waitForNotifications(1));
    watcher.stop();

    EXPECT_EQ(itemPaths(), copies.mid(0, 3));
    EXPECT_FALSE(loader.cancelButton()->isEnabled());
    EXPECT_FALSE(loader.panel()->isVisible());
    QTest::qWait(1200);
    EXPECT_EQ(m_items.size(), 3);
    EXPECT_EQ(m_notifications.size(), 1);
}

TEST_F(KWFileLoaderGuiTest, FolderFifoAndMissingPathAddNothingWithoutBlocking)
{
    const QString folder = makeTempDir();
    const QString fifo = makeTempDir() + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = folder + QStringLiteral("/missing.mp4");
    KWFileLoader loader;

    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {folder, fifo, missing}, m_blocker);
    EXPECT_TRUE(loader.panel()->isVisible());
    const bool finished = waitForNotifications(1);
    if (!finished) {
        // A worker stuck opening the FIFO is released, so that the test ends.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(m_items.isEmpty());
    EXPECT_FALSE(loader.panel()->isVisible());
    EXPECT_EQ(m_notifications.size(), 1);
    QMessageBox *alert = leftOutAlertOf(loader);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("3 files were not added to the task list."));
    EXPECT_EQ(alert->informativeText(), QFileInfo(folder).fileName() + QStringLiteral(": cannot be read\npipe.mp4: cannot be read\n"
                                                                                      "missing.mp4: cannot be read"));
}

TEST_F(KWFileLoaderGuiTest, AFileNamedInLatin1AddsNothingAndSaysWhy)
{
    const QByteArray latin1 = QFile::encodeName(makeTempDir()) + "/caf\xe9.mp4";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = QFile::decodeName(latin1);
    const qint64 logStart = QFileInfo(KWCurrentLogFilePath()).size();
    KWFileLoader loader;

    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {path}, m_blocker);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_TRUE(m_items.isEmpty());
    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(logStart));
    EXPECT_TRUE(log.contains(path + QStringLiteral(": the file name is not valid UTF-8"))) << log.toStdString();
}

// Loads in a row add to the one alert while it is up, and a load that leaves nothing out shows
// none; once closed, the next file left out opens a new one. A long list names ten files and
// counts the rest, which its details list by path.
TEST_F(KWFileLoaderGuiTest, FilesLeftOutByLoadsInARowJoinOneAlert)
{
    const QString folder = makeTempDir();
    const QString cut = folder + QStringLiteral("/cut.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    const QString notMedia = fixturePath(QStringLiteral("probe/not-media.mp4"));
    const QStringList copies = movieCopies(2);
    KWFileLoader loader;

    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[0], cut}, m_blocker);
    ASSERT_TRUE(waitForNotifications(1));
    QMessageBox *alert = leftOutAlertOf(loader);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("cut.mp4: cut short (its end is missing)"));

    // Two more loads while it is up: one adds only, one leaves a file out.
    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[1]}, m_blocker);
    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {notMedia}, m_blocker);
    ASSERT_TRUE(waitForNotifications(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->text().startsWith(QLatin1String("2 ")); }, kLoadTimeoutMs));
    EXPECT_EQ(loader.leftOutAlert(), alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("2 files were not added to the task list."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("cut.mp4: cut short (its end is missing)\nnot-media.mp4: cannot be read"));
    EXPECT_EQ(itemPaths(), copies);
    int alerts = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        alerts += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
    EXPECT_EQ(alerts, 1);

    // Closed with OK: the next load's files open a new alert of their own.
    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.leftOutAlert() == nullptr; }, kLoadTimeoutMs));
    QStringList many;
    for (int i = 0; i < 12; ++i) {
        many.append(folder + QStringLiteral("/gone-%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    }
    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, many, m_blocker);
    ASSERT_TRUE(waitForNotifications(4));
    alert = leftOutAlertOf(loader);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("12 files were not added to the task list."));
    const QStringList lines = alert->informativeText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), QStringLiteral("gone-00.mp4: cannot be read"));
    EXPECT_EQ(lines[9], QStringLiteral("gone-09.mp4: cannot be read"));
    EXPECT_EQ(lines.last(), QStringLiteral("and 2 more (see Show Details)."));
    EXPECT_TRUE(alert->detailedText().endsWith(many.last() + QStringLiteral(": cannot be read")))
        << alert->detailedText().toStdString();
}

TEST_F(KWFileLoaderGuiTest, OpenPanelCancelledShowsNoSheetAndPostsNothing)
{
    KWFileLoader loader;
    loader.showVideoLoaderWithOpenPanelWithLoadBlocker(&m_window, m_blocker);
    QFileDialog *panel = loader.openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    const QString filter = panel->nameFilters().join(QLatin1Char(' '));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.mp4")) && filter.contains(QStringLiteral("*.mkv"))) << filter.toStdString();

    panel->reject();
    QTest::qWait(800);
    EXPECT_FALSE(loader.panel()->isVisible());
    EXPECT_TRUE(m_notifications.isEmpty());
    EXPECT_EQ(loader.openPanel(), nullptr);
}

TEST_F(KWFileLoaderGuiTest, OpenPanelChoiceIsLoadedAfterThePanelCloses)
{
    const QStringList copies = movieCopies(1);
    KWFileLoader loader;
    loader.showVideoLoaderWithOpenPanelWithLoadBlocker(&m_window, m_blocker);
    QFileDialog *panel = loader.openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(QFileInfo(copies[0]).absolutePath());
    panel->selectFile(copies[0]);
    QMetaObject::invokeMethod(panel, "accept");   // the panel's Open button

    EXPECT_FALSE(loader.panel()->isVisible()) << "the sheet waits until the panel has gone";
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.panel()->isVisible(); }, 30000));
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(itemPaths(), copies);
}

TEST_F(KWFileLoaderGuiTest, PhotoFoldersBecomeOneSlideshowItem)
{
    KWFileLoader loader;
    loader.showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(
        &m_window, {fixturePath(QStringLiteral("photos/only-nested")), fixturePath(QStringLiteral("photos/no-photos"))},
        m_blocker);
    ASSERT_TRUE(waitForNotifications(1));

    ASSERT_EQ(m_items.size(), 1);
    const auto slideshow = std::dynamic_pointer_cast<KWGraphicsNode>(m_items.first());
    ASSERT_NE(slideshow, nullptr);
    EXPECT_EQ(slideshow->mediaType(), kZQMediaTypeSlideshow);
    EXPECT_EQ(slideshow->countOfPhotos(), 1);
    EXPECT_EQ(slideshow->notifier()->thread(), qApp->thread());
    EXPECT_EQ(m_notifications.first().value(kKWMediaLoadTypeKey), QVariant(1));
    EXPECT_EQ(loader.textfield()->text(), QStringLiteral("Loading Photos"));
    QTest::qWait(500);
    EXPECT_EQ(loader.failureAlert(), nullptr);
}

TEST_F(KWFileLoaderGuiTest, PhotoFolderWithoutPhotosClosesTheSheetThenAlerts)
{
    const QString folder = fixturePath(QStringLiteral("photos/no-photos"));
    KWFileLoader loader;
    loader.showPhotoLoaderWithoutOpenPanelWithFoldersWithLoadBlocker(&m_window, {folder}, m_blocker);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_FALSE(loader.panel()->isVisible());
    EXPECT_EQ(loader.failureAlert(), nullptr) << "the alert follows the sheet's end";

    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.failureAlert() && loader.failureAlert()->isVisible(); }, 30000));
    QMessageBox *alert = loader.failureAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Load Photo Failed!"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("There is no photo found at ") + folder + QLatin1Char('.'));
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &m_window);
    EXPECT_TRUE(m_items.isEmpty());
    EXPECT_EQ(m_notifications.size(), 1);
}

TEST_F(KWFileLoaderGuiTest, LoadsAskedForDuringALoadRunAfterIt)
{
    const QStringList copies = movieCopies(3);
    KWFileLoader loader;
    // The third load is asked for from the end notification of the first, while its worker
    // still waits for the GUI thread.
    m_onFinished = [&] {
        if (m_notifications.size() == 1)
            loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[2]}, m_blocker);
    };
    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[0]}, m_blocker);
    loader.showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, {copies[1]}, m_blocker);

    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(itemPaths(), copies);
    QTest::qWait(700);
    EXPECT_EQ(m_notifications.size(), 3);
    m_onFinished = nullptr;
}

TEST_F(KWFileLoaderGuiTest, DestroyingOrShuttingDownMidLoadReturnsPromptly)
{
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroy" : "shutdown");
        m_items.clear();
        m_notifications.clear();
        auto *loader = new KWFileLoader;
        loader->showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, movieCopies(5), m_blocker);
        const QPointer<QDialog> sheet = loader->panel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_items.isEmpty(); }, kLoadTimeoutMs));
        QTest::qWait(100);   // the worker now pauses after the first file

        QElapsedTimer clock;
        clock.start();
        if (destroy)
            delete loader;
        else
            loader->shutdown();
        EXPECT_LT(clock.elapsed(), velmora::test::kStopHangGuardMs);   // quits, without waiting for the worker

        QTest::qWait(1200);
        EXPECT_EQ(m_items.size(), 1);
        if (destroy) {
            EXPECT_TRUE(sheet.isNull());
            EXPECT_TRUE(m_notifications.isEmpty());
            continue;
        }
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(m_notifications.size(), 1);
        // A loader that was shut down takes no more loads.
        loader->showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(&m_window, movieCopies(1), m_blocker);
        EXPECT_FALSE(sheet->isVisible());
        delete loader;
        EXPECT_EQ(m_notifications.size(), 1);
    }
}

} // namespace
