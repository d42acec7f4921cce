#pragma once
// The preview player processes this program started. Start, the editor and the quit end every
// one of them; processes of other programs (or of another instance of this one) are never
// touched, since nothing is looked up by name.

#include <functional>
#include <map>
#include <mutex>

class KWPlayerProcessRegistry {
public:
    using Killer = std::function<void()>;

    static KWPlayerProcessRegistry &shared();

    // A started player: killer sends SIGKILL to that one process and waits until it has ended.
    // Returns the token to remove it with once the process ended by itself.
    int add(Killer killer);
    void remove(int token);
    // Kills every registered player and waits for each, then forgets them. Returns how many.
    int killAll();
    int count() const;

private:
    mutable std::mutex m_mutex;
    std::map<int, Killer> m_killers;
    int m_nextToken = 1;
};

// Ends every preview player process of this program (KWPlayerProcessRegistry::shared().killAll()).
void KWKillAllPlayerProcesses();
