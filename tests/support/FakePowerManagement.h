/*
 * Fakes power management: each assertion gets the next id at once and stays pending until
 * settle(). settle() answers every pending assertion in id order with the current `refuse` value,
 * and the granted ones move into the held map that held() and holds() report. releaseAssertion
 * drops an id from both maps, so an assertion released before settling never gets its callback.
 * The counters and lastName record what the code under test asked for.
 */
#pragma once

#include "Engine/PowerManagement.h"

#include <QPointer>

#include <map>
#include <set>

// Records assertions; they settle when the test calls settle().
class FakePowerManagement : public PowerManagement
{
public:
    bool refuse = false; // the answer the next settle() gives

    AssertionID createAssertion(AssertionType type, const QString &name, QObject *context, Settled settled) override
    {
        const AssertionID id = nextId_++;
        pending_[id] = {type, context, std::move(settled)};
        lastName = name;
        ++created;
        return id;
    }

    void releaseAssertion(AssertionID id) override
    {
        pending_.erase(id);
        held_.erase(id);
        ++released;
    }

    // Answers every pending assertion.
    void settle()
    {
        auto pending = std::exchange(pending_, {});
        for (auto &[id, p] : pending) {
            if (!refuse)
                held_[id] = p.type;
            // A destroyed context still has its grant recorded in held_, but its callback is
            // skipped.
            if (p.context)
                p.settled(id, !refuse);
        }
    }

    void wake() { emit systemDidWake(); }
    void setCaveat(const QString &caveat) { setDesktopCaveat(caveat); }

    // What is held right now (settled and not released).
    std::map<AssertionID, AssertionType> held() const { return held_; }
    bool holds(AssertionType type) const
    {
        for (const auto &[id, t] : held_)
            if (t == type)
                return true;
        return false;
    }
    size_t pendingCount() const { return pending_.size(); }

    QString lastName;
    int created = 0;
    int released = 0;

private:
    struct Pending
    {
        AssertionType type;
        QPointer<QObject> context;
        Settled settled;
    };
    AssertionID nextId_ = 1;
    std::map<AssertionID, Pending> pending_;
    std::map<AssertionID, AssertionType> held_;
};
