#include "model/KWGraphicsSetting.h"

std::shared_ptr<KWGraphicsSetting> KWGraphicsSetting::clone() const
{
    auto copy = std::make_shared<KWGraphicsSetting>();
    copy->m_interval = m_interval;
    copy->m_sortby = m_sortby;
    copy->m_ascOrDesc = m_ascOrDesc;
    copy->m_transitions = transitions();
    return copy;
}

QList<int> KWGraphicsSetting::transitions() const
{
    std::lock_guard lock(m_transitionsMutex);
    return m_transitions;
}

void KWGraphicsSetting::setTransitions(const QList<int> &v)
{
    std::lock_guard lock(m_transitionsMutex);
    m_transitions = v;
}
