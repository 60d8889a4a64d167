#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// Collects the messages of one logging category while installed; every other message goes on
// to the previous handler. One collector at a time.
class CategoryLog
{
public:
    explicit CategoryLog(const char *category)
    {
        category_ = category;
        messages_.clear();
        previous_ = qInstallMessageHandler(collect);
    }
    ~CategoryLog() { qInstallMessageHandler(previous_); }
    CategoryLog(const CategoryLog &) = delete;
    CategoryLog &operator=(const CategoryLog &) = delete;

    QStringList &messages() { return messages_; }
    void clear() { messages_.clear(); }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && category_ == context.category)
            messages_ << message;
        else
            previous_(type, context, message);
    }

    static inline QByteArray category_;
    static inline QStringList messages_;
    static inline QtMessageHandler previous_ = nullptr;
};
