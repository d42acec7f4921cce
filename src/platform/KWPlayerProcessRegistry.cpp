/*
 * Keeps a mutex-guarded map from tokens to kill callbacks: add() when a player starts, remove()
 * when it ended by itself, killAll() for the rest. Tokens count upwards, so a late remove() erases
 * nobody else's entry.
 */
#include "platform/KWPlayerProcessRegistry.h"

KWPlayerProcessRegistry &KWPlayerProcessRegistry::shared()
{
    static KWPlayerProcessRegistry registry;
    return registry;
}

int KWPlayerProcessRegistry::add(Killer killer)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    m_killers.emplace(token, std::move(killer));
    return token;
}

void KWPlayerProcessRegistry::remove(int token)
{
    std::lock_guard lock(m_mutex);
    m_killers.erase(token);
}

int KWPlayerProcessRegistry::killAll()
{
    std::map<int, Killer> killers;
    {
        std::lock_guard lock(m_mutex);
        // Emptying the map in one step keeps a second killAll() from running the same killers
        // again.
        killers.swap(m_killers);
    }
    // Outside the lock: a killer waits for its process, whose end may remove its own token.
    for (auto &entry : killers) {
        if (entry.second)
            entry.second();
    }
    return static_cast<int>(killers.size());
}

int KWPlayerProcessRegistry::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_killers.size());
}

void KWKillAllPlayerProcesses()
{
    KWPlayerProcessRegistry::shared().killAll();
}
