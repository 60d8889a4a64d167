/*
 * Covers the screen for a lock and keeps it covered. show() asks the platform to cover, builds one
 * content view per display, subscribes to the platform's signals and starts a watchdog that
 * reasserts every reassertInterval seconds. The `held` callback waits in pendingHeld_ until
 * inputHeld settles it with true, or until hide() settles it with false. hide() undoes show() in
 * reverse: it drops the views before uncovering. buildWindows() runs again on each layoutChanged.
 */
#include "LockCover.h"

#include "Engine/Clock.h"
#include "Engine/LogOnce.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLock, "com.tarnwick.quillmoth.lock")

namespace {
const LogOnce refusals_(lcLock);
}

LockCover::LockCover(LockCoverPlatform &platform, Clock &clock, Content content, QObject *parent)
    : QObject(parent), platform_(platform), clock_(clock), content_(std::move(content))
{}

LockCover::~LockCover()
{
    // Going away while locked (the program quits on a termination signal) leaves the platform
    // covering: only an unlock uncovers. The views go, since they live inside the cover.
    watchdog_.reset();
    shortcuts_.stop();
    windows_.clear();
}

std::optional<int> LockCover::chooseKeyDisplay(const QList<LockDisplay> &displays, QPoint pointer,
                                               std::optional<int> main)
{
    // Example: displays at (0,0,1920×1080) and (1920,0,1920×1080) with the pointer at (2000,10)
    // give 1; with the pointer on neither and `main` 5, which is out of range, they give 0.
    for (int i = 0; i < displays.size(); ++i)
        if (displays[i].frame.contains(pointer))
            return i;
    if (main && *main >= 0 && *main < displays.size())
        return main;
    if (!displays.isEmpty())
        return 0;
    return std::nullopt;
}

LockContentView *LockCover::keyView() const
{
    // key_ indexes windows_, not the displays, so it is bounds-checked against windows_.
    if (!key_ || *key_ >= int(windows_.size()))
        return nullptr;
    return windows_[size_t(*key_)].get();
}

bool LockCover::show(std::function<void(bool)> held)
{
    // A repeated show() while shown calls `held` at once if the input is held; otherwise it chains
    // `held` after any earlier pending callback, so both get the same result.
    if (shown_) {
        if (held && platform_.holdsInput())
            held(true);
        else if (held)
            pendingHeld_ = [first = std::move(pendingHeld_), held = std::move(held)](bool ok) {
                if (first)
                    first(ok);
                held(ok);
            };
        return true;
    }
    // On refusal nothing has changed: shown_ stays false and no views or timers exist.
    if (!platform_.cover()) {
        refusals_.warn(QStringLiteral("cover"),
                       QStringLiteral("Cannot cover the screen in this session; locking is refused"));
        return false;
    }
    shown_ = true;
    shortcuts_.start();
    buildWindows();
    observers_ << connect(&platform_, &LockCoverPlatform::layoutChanged, this, &LockCover::buildWindows)
               << connect(&platform_, &LockCoverPlatform::attentionNeeded, this, &LockCover::reassert)
               << connect(&platform_, &LockCoverPlatform::inputHeld, this, [this] { settle(true); })
               << connect(&platform_, &LockCoverPlatform::inputRefused, this, &LockCover::hide);
    watchdog_ = clock_.repeating(reassertInterval, 0, this, [this] { reassert(); });
    pendingHeld_ = std::move(held);
    // A platform that holds the input at once settles now; otherwise inputHeld or inputRefused
    // settles it later.
    if (platform_.holdsInput())
        settle(true);
    return true;
}

void LockCover::settle(bool held)
{
    // The callback is taken out before it runs, so each one runs at most once.
    if (auto done = std::exchange(pendingHeld_, {}))
        done(held);
}

void LockCover::buildWindows()
{
    if (!shown_)
        return;
    const QList<LockDisplay> displays = platform_.displays();
    const std::optional<int> key = chooseKeyDisplay(displays, platform_.pointer(), platform_.mainDisplay());
    std::vector<std::unique_ptr<LockContentView>> fresh;
    std::optional<int> freshKey;
    for (int i = 0; i < displays.size(); ++i) {
        const bool isKey = key == i;
        std::unique_ptr<LockContentView> view = content_(displays[i], isKey);
        // The content function may return null; that display is skipped, so freshKey is the key
        // view's position in `fresh`, which can differ from its display index.
        if (!view)
            continue;
        platform_.place(*view, displays[i], isKey);
        if (isKey)
            freshKey = int(fresh.size());
        fresh.push_back(std::move(view));
    }
    // The new views are up before the old ones go, so no display is ever left bare.
    std::swap(windows_, fresh);
    key_ = freshKey;
    fresh.clear();
    // Gives the keyboard to the new key view and brings the cover to the front.
    reassert();
}

void LockCover::reassert()
{
    if (!shown_)
        return;
    platform_.reassert(keyView());
}

void LockCover::hide()
{
    if (!shown_)
        return;
    watchdog_.reset();
    // Disconnects first, so no platform signal rebuilds the views or reasserts while they are torn
    // down.
    for (const QMetaObject::Connection &c : std::as_const(observers_))
        disconnect(c);
    observers_.clear();
    shortcuts_.stop();
    shown_ = false;
    // The views go first: they live inside the platform's cover.
    std::vector<std::unique_ptr<LockContentView>> old;
    std::swap(old, windows_);
    key_.reset();
    old.clear();
    platform_.uncover();
    // Hidden before the input was ever held: the lock did not happen.
    settle(false);
}
