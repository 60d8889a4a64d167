#include "LinuxClock.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcClock, "com.tarnwick.quillmoth.clock")

namespace {

class RealtimeTimer : public ClockTimer
{
public:
    RealtimeTimer(int fd, const QDateTime &date, QObject *context, std::function<void()> action)
        : context_(context), action_(std::move(action)), fd_(fd)
    {
        // it_value 0 would disarm the timer, so a date at or before the epoch becomes 1 ns.
        const qint64 ms = date.toMSecsSinceEpoch();
        if (ms > 0) {
            when_.tv_sec = time_t(ms / 1000);
            when_.tv_nsec = long(ms % 1000) * 1000000L;
        } else {
            when_.tv_nsec = 1;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onReadable(); });
        arm();
    }

    ~RealtimeTimer() override
    {
        notifier_.reset();
        ::close(fd_);
    }

private:
    void arm()
    {
        itimerspec expiry{};
        expiry.it_value = when_;
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) != 0)
            qCWarning(lcClock, "timerfd_settime failed: %s", strerror(errno));
    }

    void onReadable()
    {
        std::uint64_t expirations = 0;
        const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
        if (n < 0) {
            if (errno == ECANCELED)
                arm(); // the wall clock was set: the same date, measured on the new clock
            return;    // EAGAIN: nothing to read after all
        }
        notifier_->setEnabled(false); // a one-shot
        if (context_)
            action_(); // may destroy this timer: nothing after this line
    }

    QPointer<QObject> context_;
    std::function<void()> action_;
    timespec when_{};
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<ClockTimer> LinuxClock::atDate(const QDateTime &date, QObject *context, std::function<void()> action)
{
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors: the portable timer, which the owner's wake check keeps honest.
        qCWarning(lcClock, "timerfd_create failed (%s); timing by intervals instead", strerror(errno));
        return SystemClock::atDate(date, context, std::move(action));
    }
    return std::make_unique<RealtimeTimer>(fd, date, context, std::move(action));
}
