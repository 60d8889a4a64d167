#pragma once

#include <functional>
#include <utility>
#include <vector>

// Assigns `value` to `field` and emits `changed` only when the value really differs,
// so observers see exactly one notification per real transition.
template <typename Owner, typename T, typename U, typename... Args>
bool assignIfChanged(Owner *owner, T &field, U &&value, void (Owner::*changed)(Args...))
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    (owner->*changed)();
    return true;
}

// Holds back the change signals of an object while it moves from one consistent state to the
// next, so that no observer (a QML binding, a guard that ends the session) ever runs while some
// fields are new and others old. Between `hold()` and `release()`, `assign` stores at once and
// remembers the signal with the field's old value; `release()` then emits, in order of first
// change, the signals of the fields whose value really differs from where it started, and
// then the events posted with `post`.
template <typename Owner>
class HeldNotifications
{
public:
    explicit HeldNotifications(Owner *owner) : owner_(owner) {}

    template <typename T, typename U, typename... Args>
    bool assign(T &field, U &&value, void (Owner::*changed)(Args...))
    {
        if (!held_)
            return assignIfChanged(owner_, field, std::forward<U>(value), changed);
        if (field == value)
            return false;
        if (!recorded(&field))
            pending_.push_back({&field, [owner = owner_, &field, old = field, changed] {
                                    if (!(field == old))
                                        (owner->*changed)();
                                }});
        field = std::forward<U>(value);
        return true;
    }

    // An event with no field behind it, emitted after the field signals.
    void post(void (Owner::*event)())
    {
        if (!held_) {
            (owner_->*event)();
            return;
        }
        events_.push_back(event);
    }

    bool isHeld() const { return held_; }
    void hold() { held_ = true; }

    // Emits what was held. Signals that come in while emitting (an observer that starts a new
    // change) go out at once.
    void release()
    {
        held_ = false;
        for (auto &p : std::exchange(pending_, {}))
            p.notify();
        for (auto event : std::exchange(events_, {}))
            (owner_->*event)();
    }

private:
    struct Pending
    {
        const void *field;
        std::function<void()> notify;
    };
    bool recorded(const void *field) const
    {
        for (const auto &p : pending_)
            if (p.field == field)
                return true;
        return false;
    }

    Owner *owner_;
    bool held_ = false;
    std::vector<Pending> pending_;
    std::vector<void (Owner::*)()> events_;
};
