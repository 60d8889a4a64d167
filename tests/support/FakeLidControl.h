#pragma once

#include "Engine/LidControl.h"

#include <QPointer>
#include <QStringList>
#include <QTest>

#include <deque>

// A lid control whose operations complete when the test says so, in submission order.
class FakeLidControl : public LidControl
{
public:
    struct Op
    {
        QString what; // "on", "off", "check", "install", "lid"
        QPointer<QObject> context;
        OutcomeHandler outcome;
        BoolHandler answer;
    };

    void setDisabled(bool disabled, QObject *context, OutcomeHandler done) override
    {
        queue.push_back({disabled ? "on" : "off", context, std::move(done), {}});
        log << queue.back().what;
    }
    LidSleep::Outcome setDisabledBlocking(bool disabled) override
    {
        log << (disabled ? "blocking-on" : "blocking-off");
        return blockingOutcome;
    }
    void hasPasswordlessRule(QObject *context, BoolHandler done) override
    {
        queue.push_back({"check", context, {}, std::move(done)});
        log << "check";
    }
    void installPasswordlessRule(QObject *context, OutcomeHandler done) override
    {
        queue.push_back({"install", context, std::move(done), {}});
        log << "install";
    }
    void lidClosedAndWouldSleep(QObject *context, BoolHandler done) override
    {
        queue.push_back({"lid", context, {}, std::move(done)});
        log << "lid";
    }
    void sleepNow() override
    {
        log << "sleep";
        ++sleeps;
    }

    // Completes the oldest queued operation of that kind (any kind when empty).
    QString complete(LidSleep::Outcome outcome, const QString &what = {})
    {
        Op op = take(what);
        if (op.context && op.outcome)
            op.outcome(outcome);
        return op.what;
    }
    QString answer(bool value, const QString &what = {})
    {
        Op op = take(what);
        if (op.context && op.answer)
            op.answer(value);
        return op.what;
    }
    // Answers every queued operation: outcomes with `outcome`, questions with `value`.
    void drain(LidSleep::Outcome outcome = LidSleep::Outcome::success, bool value = false)
    {
        while (!queue.empty()) {
            if (queue.front().outcome)
                complete(outcome);
            else
                answer(value);
        }
    }

    std::deque<Op> queue;
    QStringList log;
    LidSleep::Outcome blockingOutcome = LidSleep::Outcome::success;
    int sleeps = 0;

private:
    Op take(const QString &what)
    {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (what.isEmpty() || it->what == what) {
                Op op = std::move(*it);
                queue.erase(it);
                return op;
            }
        }
        // Fails the running test without taking the remaining ones down with it.
        QTest::qFail(qPrintable(QStringLiteral("FakeLidControl: no queued operation '%1'").arg(what)), __FILE__,
                     __LINE__);
        return {};
    }
};
