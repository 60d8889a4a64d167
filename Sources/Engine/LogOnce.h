#pragma once

#include <QLoggingCategory>
#include <QSet>
#include <QString>

// Logs each fallback the first time it happens: a bad input that repeats (a damaged file read
// at every poll, a service that keeps answering oddly) is reported once per tag, not flooded.
class LogOnce
{
public:
    explicit LogOnce(const QLoggingCategory &(*category)()) : category_(category) {}

    // Warns with `message` unless `tag` was already reported. True when it logged.
    bool warn(const QString &tag, const QString &message) const
    {
        if (logged_.contains(tag))
            return false;
        logged_.insert(tag);
        qCWarning(category_).noquote() << message;
        return true;
    }

private:
    const QLoggingCategory &(*category_)();
    mutable QSet<QString> logged_;
};
