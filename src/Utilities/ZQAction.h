#pragma once
// A deferred call: a target, an operation and up to two arguments, run later by whoever holds
// the action (completions, next steps). The target is held weakly: once it is gone, executing
// the action does nothing. Arguments are type-erased; an empty std::any stands for "no object".

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <any>
#include <functional>
#include <memory>

class ZQAction : public std::enable_shared_from_this<ZQAction> {
public:
    // The operation receives the two argument slots (either may be empty).
    using Invoker = std::function<void(const std::any &first, const std::any &second)>;

    // An action with no operation: executing it does nothing.
    static std::shared_ptr<ZQAction> action();

    // Target held through a weak_ptr.
    template <typename T>
    static std::shared_ptr<ZQAction> actionWithTargetSelector(const std::shared_ptr<T> &target,
                                                              std::function<void(T &, const std::any &, const std::any &)> op,
                                                              std::any first = {}, std::any second = {})
    {
        std::weak_ptr<T> weak = target;
        return make([weak, op](const std::any &a, const std::any &b) {
            if (auto strong = weak.lock())
                op(*strong, a, b);
        }, std::move(first), std::move(second));
    }

    // Target held through a QPointer (controllers and windows).
    template <typename T>
        requires std::is_base_of_v<QObject, T>
    static std::shared_ptr<ZQAction> actionWithTargetSelector(T *target,
                                                              std::function<void(T &, const std::any &, const std::any &)> op,
                                                              std::any first = {}, std::any second = {})
    {
        QPointer<T> weak(target);
        return make([weak, op](const std::any &a, const std::any &b) {
            if (weak)
                op(*weak, a, b);
        }, std::move(first), std::move(second));
    }

    // A free-standing operation (the caller guarantees what it captures).
    static std::shared_ptr<ZQAction> actionWithInvoker(Invoker invoker, std::any first = {}, std::any second = {});

    void exe();
    // Runs the action after the delay on the calling thread's event loop (which must run); the
    // action keeps itself alive until then.
    void exeDelay(float seconds);
    // A non-empty object replaces the first argument; an empty one keeps the stored argument.
    void exeWithObject(const std::any &object);
    void exeWithObjectDelay(const std::any &object, float seconds);
    // The first non-empty object takes the first place, a second one the second place.
    void exeWithObjectWithObject(const std::any &first, const std::any &second);
    void exeWithObjectWithObjectDelay(const std::any &first, const std::any &second, float seconds);

    const std::any &firstArgument() const { return m_first; }
    const std::any &secondArgument() const { return m_second; }

private:
    static std::shared_ptr<ZQAction> make(Invoker invoker, std::any first, std::any second);
    void placeArguments(const std::any &first, const std::any &second);

    Invoker m_invoker;
    std::any m_first;
    std::any m_second;
};
