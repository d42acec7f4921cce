#include "platform/KWNotificationCenter.h"

#include <algorithm>

// One registration. callMutex is held while the handler runs and while the entry is marked
// removed, so a removal from another thread waits for a call in progress, and no call starts
// after the removal returns. It is recursive so that a handler may remove itself.
struct KWNotificationCenter::Entry {
    Token token = 0;
    const void *owner = nullptr;
    QString name;
    Handler handler;
    std::recursive_mutex callMutex;
    bool removed = false;   // guarded by callMutex

    bool matches(const QString &posted) const { return name.isEmpty() || name == posted; }
};

KWNotificationCenter &KWNotificationCenter::defaultCenter()
{
    static KWNotificationCenter center;
    return center;
}

KWNotificationCenter::KWNotificationCenter() = default;

KWNotificationCenter::~KWNotificationCenter()
{
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    removeEntries(entries);
}

KWNotificationCenter::Token KWNotificationCenter::addObserver(const void *owner, const QString &name,
                                                              Handler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    entry->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    entry->token = m_nextToken++;
    m_entries.push_back(entry);
    return entry->token;
}

void KWNotificationCenter::removeObserver(Token token)
{
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [token](const auto &entry) { return entry->token == token; });
        if (it == m_entries.end())
            return;
        removed.push_back(*it);
        m_entries.erase(it);
    }
    removeEntries(removed);
}

void KWNotificationCenter::removeObserver(const void *owner)
{
    if (!owner)
        return;
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard lock(m_mutex);
        auto split = std::stable_partition(m_entries.begin(), m_entries.end(),
                                           [owner](const auto &entry) { return entry->owner != owner; });
        removed.assign(split, m_entries.end());
        m_entries.erase(split, m_entries.end());
    }
    removeEntries(removed);
}

void KWNotificationCenter::removeEntries(const std::vector<std::shared_ptr<Entry>> &entries)
{
    // Taken outside m_mutex: waiting here for a handler must not block posts and registrations.
    for (const auto &entry : entries) {
        std::lock_guard lock(entry->callMutex);
        entry->removed = true;
    }
}

void KWNotificationCenter::post(const QString &name, std::any object, const QVariantMap &userInfo)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_entries) {
            if (entry->matches(name))
                targets.push_back(entry);
        }
    }
    if (targets.empty())
        return;

    const KWNotification notification{name, std::move(object), userInfo};
    for (const auto &entry : targets) {
        std::lock_guard lock(entry->callMutex);
        if (!entry->removed)
            entry->handler(notification);
    }
}

std::size_t KWNotificationCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}
