#include "platform/KWNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString kNameA = QStringLiteral("ZQMediaFileLoadFinished o.o");
const QString kNameB = QStringLiteral("OtherNotification");

TEST(NotificationCenter, DeliversByNameAndToTheCatchAll)
{
    KWNotificationCenter center;
    QStringList seen;
    int objectValue = 0;
    QVariantMap info;
    center.addObserver(nullptr, kNameA, [&](const KWNotification &n) {
        seen << QStringLiteral("A:") + n.name;
        objectValue = std::any_cast<int>(n.object);
        info = n.userInfo;
    });
    center.addObserver(nullptr, kNameB, [&](const KWNotification &n) { seen << QStringLiteral("B:") + n.name; });
    center.addObserver(nullptr, QString(), [&](const KWNotification &n) { seen << QStringLiteral("*:") + n.name; });

    center.post(kNameA, 42, {{QStringLiteral("key"), QStringLiteral("value")}});
    center.post(QStringLiteral("Unobserved"));

    EXPECT_EQ(seen, (QStringList{QStringLiteral("A:") + kNameA, QStringLiteral("*:") + kNameA,
                                 QStringLiteral("*:Unobserved")}));
    EXPECT_EQ(objectValue, 42);
    EXPECT_EQ(info.value(QStringLiteral("key")).toString(), QStringLiteral("value"));
}

TEST(NotificationCenter, RemovesByTokenAndByOwner)
{
    KWNotificationCenter center;
    int ownerA = 0;
    int ownerB = 0;
    QStringList seen;
    center.addObserver(&ownerA, kNameA, [&](const KWNotification &) { seen << QStringLiteral("a1"); });
    center.addObserver(&ownerA, QString(), [&](const KWNotification &) { seen << QStringLiteral("a2"); });
    const auto tokenB = center.addObserver(&ownerB, kNameA, [&](const KWNotification &) { seen << QStringLiteral("b"); });
    center.addObserver(&ownerB, kNameA, [&](const KWNotification &) { seen << QStringLiteral("b2"); });
    EXPECT_EQ(center.observerCount(), 4u);

    center.removeObserver(&ownerA);
    center.removeObserver(tokenB);
    center.removeObserver(tokenB);   // a second removal is harmless
    EXPECT_EQ(center.observerCount(), 1u);
    center.post(kNameA);
    EXPECT_EQ(seen, QStringList{QStringLiteral("b2")});
}

TEST(NotificationCenter, HandlerMayRemoveItselfAndOthersDuringDelivery)
{
    KWNotificationCenter center;
    int selfCalls = 0;
    int laterCalls = 0;
    KWNotificationCenter::Token self = 0;
    KWNotificationCenter::Token later = 0;
    self = center.addObserver(nullptr, kNameA, [&](const KWNotification &) {
        ++selfCalls;
        center.removeObserver(self);
        center.removeObserver(later);
    });
    later = center.addObserver(nullptr, kNameA, [&](const KWNotification &) { ++laterCalls; });

    center.post(kNameA);
    center.post(kNameA);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 0);   // removed before its turn in the same delivery
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, RemovalFromAnotherThreadWaitsForTheRunningHandler)
{
    KWNotificationCenter center;
    std::mutex mutex;
    std::condition_variable started;
    bool inHandler = false;
    std::atomic<bool> handlerFinished{false};
    std::atomic<int> calls{0};
    const auto token = center.addObserver(nullptr, kNameA, [&](const KWNotification &) {
        ++calls;
        {
            std::lock_guard lock(mutex);
            inHandler = true;
        }
        started.notify_all();
        std::this_thread::sleep_for(150ms);
        handlerFinished = true;
    });

    std::thread poster([&] { center.post(kNameA); });
    {
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return inHandler; });
    }
    center.removeObserver(token);
    EXPECT_TRUE(handlerFinished) << "removeObserver returned while the handler was still running";
    poster.join();

    center.post(kNameA);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ConcurrentPostsAreAllDelivered)
{
    constexpr int kThreads = 8;
    constexpr int kPostsPerThread = 2000;
    KWNotificationCenter center;
    std::atomic<int> delivered{0};
    center.addObserver(nullptr, kNameA, [&](const KWNotification &) { ++delivered; });

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&center] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                center.post(kNameA);
                // Registrations coming and going meanwhile must not disturb delivery.
                const auto token = center.addObserver(nullptr, kNameB, [](const KWNotification &) {});
                center.removeObserver(token);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(delivered, kThreads * kPostsPerThread);
    EXPECT_EQ(center.observerCount(), 1u);
}

} // namespace
