#pragma once

#include <utility>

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
