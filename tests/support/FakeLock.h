#pragma once

#include "Engine/Callback.h"
#include "Lock/DesktopLocking.h"
#include "Lock/HotKeys.h"
#include "Lock/IdleClock.h"
#include "Lock/PasswordChecking.h"

#include <QPointer>

#include <vector>

// The desktop's lock screen as the test sets it up and answers it.
class FakeDesktopLock : public DesktopLocking
{
public:
    int asked = 0; // lock requests
    Availability availability() const override { return state_; }
    void setAvailability(Availability state)
    {
        state_ = state;
        emit availabilityChanged();
    }
    void lock(QObject *context, std::function<void(bool)> done) override
    {
        ++asked;
        pending_.push_back(deliverLater<bool>(context, std::move(done)));
    }
    // Answers every open request.
    void answer(bool locked)
    {
        for (const auto &done : std::exchange(pending_, {}))
            done(locked);
    }
    size_t open() const { return pending_.size(); }

private:
    Availability state_ = Availability::probing;
    std::vector<std::function<void(bool)>> pending_;
};

// A password check that the test answers by hand.
class FakePasswordCheck : public PasswordChecking
{
public:
    bool account = true;
    QStringList checked; // every password asked about, in order

    bool hasAccount() const override { return account; }
    void check(const QString &password, QObject *context, std::function<void(bool)> done) override
    {
        checked << password;
        pending_.push_back({context, std::move(done)});
    }
    // Answers the oldest open check.
    void answer(bool correct)
    {
        Q_ASSERT(!pending_.empty());
        Pending p = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (p.context)
            p.done(correct);
    }
    size_t open() const { return pending_.size(); }

private:
    struct Pending
    {
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };
    std::vector<Pending> pending_;
};

// Counts show() and hide(). Holds the input at once unless `holdLater` is set; then the test
// settles it with settle().
class FakeCover : public LockCovering
{
public:
    int shown = 0;
    int hidden = 0;
    bool refuse = false;    // nothing can be put on screen
    bool holdLater = false; // the input is taken (or not) when the test says so
    bool show(std::function<void(bool)> held) override
    {
        ++shown;
        if (refuse)
            return false;
        if (holdLater)
            pending_ = std::move(held);
        else if (held)
            held(true);
        return true;
    }
    void hide() override { ++hidden; }
    void settle(bool held)
    {
        if (!held)
            ++hidden;
        if (auto done = std::exchange(pending_, {}))
            done(held);
    }

private:
    std::function<void(bool)> pending_;
};

// Records registrations; `refuse` holds the keys the "system" turns down.
class FakeHotKeyRegistrar : public HotKeyRegistering
{
public:
    QSet<HotKey> refuse;
    QSet<HotKey> active;
    QStringList calls; // "register lockScreen", "unregister toggleKeepAwake", ...

    bool registerKey(HotKey key) override
    {
        calls << QStringLiteral("register ") + hotKeyName(key);
        if (refuse.contains(key))
            return false;
        active.insert(key);
        return true;
    }
    void unregisterKey(HotKey key) override
    {
        calls << QStringLiteral("unregister ") + hotKeyName(key);
        active.remove(key);
    }
    bool unavailable = false; // a refused key reads as "this desktop has no way", not "taken"
    HotKeyStatus status(HotKey key) const override
    {
        if (active.contains(key))
            return HotKeyStatus::registered;
        return unavailable && refuse.contains(key) ? HotKeyStatus::unavailable : HotKeyStatus::off;
    }
    void press(quint32 id) { emit pressed(id); }
};

class FakeIdleClock : public IdleClock
{
public:
    double idle = 0;
    bool wanted = false;
    bool paused = false;
    double secondsSinceLastInput() const override { return idle; }
    void setWanted(bool w) override { wanted = w; }
    bool pausedByIdleInhibitors() const override { return paused; }
};
