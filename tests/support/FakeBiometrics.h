#pragma once

#include "Lock/Biometrics.h"

#include <QPointer>
#include <QStringList>

// A sensor that the test answers by hand. Replies go only to the newest open request, as
// long as it was not cancelled, so a test can also answer a request the model gave up on.
class FakeBiometrics : public Biometrics
{
public:
    bool eachFinger = true;
    QStringList calls; // "prepare", "verify", "cancel", "release" in order

    bool reportsEachFinger() const override { return eachFinger; }
    void prepare(QObject *context, std::function<void(Availability)> done) override
    {
        calls << QStringLiteral("prepare");
        prepareContext_ = context;
        prepareDone_ = std::move(done);
    }
    void verify(QObject *context, std::function<void(Outcome)> done) override
    {
        calls << QStringLiteral("verify");
        verifyContext_ = context;
        verifyDone_ = std::move(done);
    }
    void cancel() override { calls << QStringLiteral("cancel"); }
    void release() override { calls << QStringLiteral("release"); }

    bool preparing() const { return bool(prepareDone_); }
    bool verifying() const { return bool(verifyDone_); }
    void answerPrepare(Availability a)
    {
        auto done = std::exchange(prepareDone_, {});
        Q_ASSERT(done);
        if (prepareContext_)
            done(a);
    }
    void answerVerify(Outcome o)
    {
        auto done = std::exchange(verifyDone_, {});
        Q_ASSERT(done);
        if (verifyContext_)
            done(o);
    }
    void rejectFinger() { emit fingerRejected(); }
    int count(const QString &call) const { return int(calls.count(call)); }

private:
    QPointer<QObject> prepareContext_;
    QPointer<QObject> verifyContext_;
    std::function<void(Availability)> prepareDone_;
    std::function<void(Outcome)> verifyDone_;
};
