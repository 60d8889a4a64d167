#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// A program that keeps the computer from sleeping: an inhibitor lock of logind, or an
// inhibition the desktop keeps in its own list.
struct AwakeHolder
{
    enum What { sleep = 1, idle = 2, lid = 4 };
    enum Source { logind = 1, desktop = 2 }; // which lists it was found in

    QString who; // the program's name or application id
    QString why;
    int what = 0; // What flags
    bool ours = false;
    int sources = 0; // Source flags

    bool operator==(const AwakeHolder &) const = default;

    // "sleep, idle, lid" in the user's language.
    QString whatText() const;
    // The list with each holder once: entries of the same program and reason from several lists
    // (a desktop inhibition usually also shows up in logind's) become one, with what they hold
    // together; ours first, then by name.
    static QList<AwakeHolder> merged(const QList<AwakeHolder> &holders);
};

// Where the holders are read from.
class AwakeHolderSource
{
public:
    AwakeHolderSource() = default;
    AwakeHolderSource(const AwakeHolderSource &) = delete;
    AwakeHolderSource &operator=(const AwakeHolderSource &) = delete;
    virtual ~AwakeHolderSource() = default;

    // The holders now, merged. `done` runs later from the event loop while `context` lives, with
    // whatever could be read (an empty list when nothing answers).
    virtual void list(QObject *context, std::function<void(QList<AwakeHolder>)> done) = 0;
};

// The last list read, for the menus and the control interface; refreshed on request (when a
// menu opens) while the old list stays shown.
class AwakeHolders : public QObject
{
    Q_OBJECT
public:
    explicit AwakeHolders(AwakeHolderSource &source, QObject *parent = nullptr);

    const QList<AwakeHolder> &holders() const { return holders_; }
    // Reads the list again; a newer refresh overtakes an older one still under way.
    void refresh();

signals:
    // The list is different from the last one.
    void changed();
    // A refresh has finished (changed or not).
    void refreshed();

private:
    AwakeHolderSource &source_;
    QList<AwakeHolder> holders_;
    qint64 generation_ = 0;
};
