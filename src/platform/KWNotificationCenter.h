#pragma once
// Process-wide notification center keyed by notification name.
//
// Delivery runs on the posting thread over a copy of the observer list taken under the lock;
// removing an observer waits for a delivery in progress to it on another thread (a handler may
// remove itself or others from within a delivery on the same thread without waiting).

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct KWNotification {
    QString name;
    std::any object;       // the sender or the notification's value (a shared_ptr, an int, ...)
    QVariantMap userInfo;
};

class KWNotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const KWNotification &)>;

    static KWNotificationCenter &defaultCenter();

    KWNotificationCenter();
    ~KWNotificationCenter();
    KWNotificationCenter(const KWNotificationCenter &) = delete;
    KWNotificationCenter &operator=(const KWNotificationCenter &) = delete;

    // Registers a handler for one name (an empty name observes every notification). owner may be
    // null; removeObserver(owner) removes every registration made with that owner.
    Token addObserver(const void *owner, const QString &name, Handler handler);
    void removeObserver(Token token);
    void removeObserver(const void *owner);

    void post(const QString &name, std::any object = {}, const QVariantMap &userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry;
    void removeEntries(const std::vector<std::shared_ptr<Entry>> &entries);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

// Posted by the application when it is about to quit (normal quit only).
inline const QString kKWApplicationWillTerminateNotification =
    QStringLiteral("NSApplicationWillTerminateNotification");
