/*
 * Decides whether a lock goes ahead now or waits on the access question, and records the "don't
 * ask again" choice in the settings.
 */
#include "ShortcutAccess.h"

#include "Engine/Callback.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"

ShortcutAccess::ShortcutAccess(AccessTrust &trust, SettingsStore &settings, Ask ask)
    : trust_(trust), settings_(settings), ask_(std::move(ask))
{}

void ShortcutAccess::askIfNeeded(QObject *context, std::function<void(bool lockNow)> answer)
{
    // Every answer, even an immediate one, goes through this wrapper, so callers always receive it
    // later.
    auto done = deliverLater<bool>(context, std::move(answer));
    if (trust_.isTrusted() || settings_.boolForKey(Prefs::skipShortcutAccessPrompt) || !ask_) {
        done(true);
        return;
    }
    ask_([this, done = std::move(done)](Choice choice, bool dontAskAgain) {
        if (dontAskAgain)
            settings_.setBool(Prefs::skipShortcutAccessPrompt, true);
        if (choice == Choice::allowAccess) {
            trust_.requestTrust();
            // Access was requested from the system, so the lock does not go ahead now.
            done(false);
        } else {
            done(true);
        }
    });
}
