#include "Utilities/ZQAction.h"

#include <QtCore/QTimer>

std::shared_ptr<ZQAction> ZQAction::action()
{
    return std::shared_ptr<ZQAction>(new ZQAction());
}

std::shared_ptr<ZQAction> ZQAction::make(Invoker invoker, std::any first, std::any second)
{
    auto action = std::shared_ptr<ZQAction>(new ZQAction());
    action->m_invoker = std::move(invoker);
    // With only a second object given, it takes the first place.
    if (!first.has_value()) {
        action->m_first = std::move(second);
    } else {
        action->m_first = std::move(first);
        action->m_second = std::move(second);
    }
    return action;
}

std::shared_ptr<ZQAction> ZQAction::actionWithInvoker(Invoker invoker, std::any first, std::any second)
{
    return make(std::move(invoker), std::move(first), std::move(second));
}

void ZQAction::exe()
{
    if (m_invoker)
        m_invoker(m_first, m_second);
}

void ZQAction::exeDelay(float seconds)
{
    auto self = shared_from_this();
    QTimer::singleShot(static_cast<int>(qMax(0.0f, seconds) * 1000.0f), [self] { self->exe(); });
}

void ZQAction::placeArguments(const std::any &first, const std::any &second)
{
    if (first.has_value()) {
        m_first = first;
        if (second.has_value())
            m_second = second;
    } else if (second.has_value()) {
        m_first = second;
    }
}

void ZQAction::exeWithObject(const std::any &object)
{
    placeArguments(object, {});
    exe();
}

void ZQAction::exeWithObjectDelay(const std::any &object, float seconds)
{
    placeArguments(object, {});
    exeDelay(seconds);
}

void ZQAction::exeWithObjectWithObject(const std::any &first, const std::any &second)
{
    placeArguments(first, second);
    exe();
}

void ZQAction::exeWithObjectWithObjectDelay(const std::any &first, const std::any &second, float seconds)
{
    placeArguments(first, second);
    exeDelay(seconds);
}
