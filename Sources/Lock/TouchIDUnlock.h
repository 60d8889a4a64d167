#pragma once

#include "Lock/Biometrics.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Clock;
class ClockTimer;

// Fingerprint unlock on the lock screen's prompt: listens for a finger one round after
// another, counts fingers that were not recognised, notices a lockout, and emits `matched`
// shortly after a finger matched.
//
// Every round and every delayed step carries the round counter it was made for; a reply or
// step whose counter has moved on (a newer round, `stop()`, a success) is dropped.
class TouchIDUnlock : public QObject
{
    Q_OBJECT
    // A round is running or about to (the sensor is reserved for us).
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    // Replaces the normal hint when set; empty otherwise.
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(qint64 misses READ misses NOTIFY missesChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)

public:
    static QString lockoutText();

    static constexpr double startDelay = 0.2;
    static constexpr double retryDelay = 0.6;
    static constexpr double successDelay = 0.35;
    static constexpr double rejectGrace = 0.3;   // rejections this early in a round are ignored
    static constexpr double rejectSettle = 0.45; // a match this soon after a rejection cancels it
    // When the sensor refuses for now, wait longer each time instead of asking every retry.
    static constexpr double firstBackOff = 5.0;
    static constexpr double maxBackOff = 60.0;

    TouchIDUnlock(Biometrics &biometrics, Clock &clock, QObject *parent = nullptr);
    ~TouchIDUnlock() override;

    bool listening() const { return listening_; }
    QString note() const { return note_; }
    qint64 misses() const { return misses_; }
    bool available() const { return available_; }
    bool succeeded() const { return succeeded_; }

    // Starts a new listening round, dropping whatever round was running.
    Q_INVOKABLE void start();
    // Ends listening and hands the sensor back.
    Q_INVOKABLE void stop();
signals:
    // A finger matched, `successDelay` ago: the screen may unlock.
    void matched();
    void listeningChanged();
    void noteChanged();
    void missesChanged();
    void availableChanged();
    void succeededChanged();

private:
    // The sensor saw a finger it did not recognise.
    void fingerRejected();
    void prepared(qint64 round, Biometrics::Availability availability);
    void finished(qint64 round, Biometrics::Outcome outcome);
    void endRound(); // bumps the counter and releases the sensor
    void retryAfter(double seconds);
    double nextBackOff();

    void setListening(bool value);
    void setNote(const QString &value);
    void setMisses(qint64 value);
    void setAvailable(bool value);
    void setSucceeded(bool value);

    Biometrics &biometrics_;
    Clock &clock_;

    bool listening_ = false;
    QString note_;
    qint64 misses_ = 0;
    bool available_ = false;
    bool succeeded_ = false;
    qint64 generation_ = 0;
    QDateTime roundStart_; // invalid = the distant past
    double backOff_ = firstBackOff;

    std::unique_ptr<ClockTimer> startTimer_;
    std::unique_ptr<ClockTimer> retryTimer_;
    std::unique_ptr<ClockTimer> successTimer_;
    std::vector<std::unique_ptr<ClockTimer>> missTimers_;
};
