#pragma once
// How a slideshow is shown: seconds per photo, the photo order and the transitions between
// photos (the renderer's effect numbers).

#include "model/KWImageNode.h"

#include <QtCore/QList>

#include <memory>
#include <mutex>

// Number of transition effects the renderer offers (numbered from 0); a new slideshow uses all.
inline constexpr int kKWTransitionCount = 18;
inline constexpr float kKWDefaultPhotoInterval = 2.0f;
// The longest time one photo is shown, in seconds (a day): the slideshow engine refuses a longer
// one, and the editor never stores a longer one.
inline constexpr float kKWLongestPhotoInterval = 86400.0f;

class KWGraphicsSetting {
public:
    KWGraphicsSetting() = default;
    // Same values; the transitions list is a value and comes along.
    std::shared_ptr<KWGraphicsSetting> clone() const;

    // Seconds each photo is shown.
    float interval() const { return m_interval; }
    void setInterval(float v) { m_interval = v; }
    // A KWImageNodeSortKey.
    int sortby() const { return m_sortby; }
    void setSortby(int v) { m_sortby = v; }
    // 0 or less ascending, above 0 descending (KWImageNodeOrderIsDescending).
    int ascOrDesc() const { return m_ascOrDesc; }
    void setAscOrDesc(int v) { m_ascOrDesc = v; }
    // The chosen transition effects; safe to read and replace from any thread.
    QList<int> transitions() const;
    void setTransitions(const QList<int> &v);

private:
    float m_interval = kKWDefaultPhotoInterval;
    int m_sortby = kKWImageNodeSortByGPS;
    int m_ascOrDesc = kKWImageNodeOrderAscending;
    mutable std::mutex m_transitionsMutex;
    QList<int> m_transitions;
};
