#pragma once

#include <QObject>

#include <functional>

class SettingsStore;

// Whether the process may hold back other programs' shortcuts while the screen is locked.
// On X11 the lock's keyboard grab already does that, so the production check always trusts
// the process; the prompt logic stays for platforms that need a permission.
class AccessTrust
{
public:
    virtual ~AccessTrust() = default;
    virtual bool isTrusted() const = 0;
    // Shows the system's own request for the permission.
    virtual void requestTrust() = 0;
};

// The question asked before a lock when the process is not trusted.
class ShortcutAccess
{
public:
    enum class Choice { allowAccess, lockWithoutIt };
    // Shows the question ("Block Spotlight While Locked?") and reports the choice and the state
    // of the "Don't ask again" box.
    using Ask = std::function<void(std::function<void(Choice, bool dontAskAgain)>)>;

    ShortcutAccess(AccessTrust &trust, SettingsStore &settings, Ask ask);

    // Answers true when the lock may go ahead now: when trusted or when the question was
    // switched off, else after the question is answered. Delivered later, while `context` lives.
    void askIfNeeded(QObject *context, std::function<void(bool lockNow)> done);

private:
    AccessTrust &trust_;
    SettingsStore &settings_;
    Ask ask_;
};
