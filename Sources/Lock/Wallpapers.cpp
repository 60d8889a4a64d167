/*
 * Keeps one blurred backdrop per desktop-picture URL for the lock screen. prepare() maps each
 * display name to its picture URL, drops entries that no display uses any more, and queues blur
 * jobs on the private pool for new URLs. Each job's image comes back through deliverLater to
 * finished(). finished() accepts the image only while the job's token is still the current one for
 * that URL. Every change to the entries is announced with entriesChanged.
 */
#include "Lock/Wallpapers.h"

#include "Engine/Callback.h"
#include "Lock/DesktopPictureLookup.h"

#include <QFileInfo>
#include <QSet>

#include <vector>

Wallpapers::Wallpapers(DesktopPictureLookup &lookup, ScreenList screens, Blurrer blur, QObject *parent)
    : QObject(parent), lookup_(lookup), screens_(std::move(screens)), blur_(std::move(blur)), pool_(new QThreadPool)
{
    // At most two blurs run at once, so several displays with different pictures take turns.
    pool_->setMaxThreadCount(2);
    pool_->setThreadPriority(QThread::LowPriority);
    pool_->setExpiryTimeout(2000); // no idle threads kept around between locks
}

Wallpapers::~Wallpapers()
{
    // Work not started yet is dropped; work still running delivers to nobody (its results go
    // through deliverLater to this object).
    pool_->clear();
    // waitForDone(0) returns at once; it is true only when no job is running, and only then can
    // the pool be deleted safely here.
    if (pool_->waitForDone(0)) {
        delete pool_;
        return;
    }
    // Left behind, still reachable, until the process ends.
    static std::vector<QThreadPool *> abandoned;
    // The static vector keeps the pointer reachable. The pool is never deleted, so its running
    // jobs keep a live pool until exit.
    abandoned.push_back(pool_);
}

void Wallpapers::prepare()
{
    // Without a screen list the lookup is asked about no displays, so every entry is dropped
    // below.
    const QStringList screens = screens_ ? screens_() : QStringList();
    const QList<QUrl> urls = lookup_.pictures(screens);
    QHash<QString, QUrl> byScreen;
    QSet<QUrl> wanted;
    // Screens and URLs pair up by index, and any surplus on either side is ignored. An empty URL
    // means the display has no picture, so it gets no entry and stateFor reports Unavailable.
    for (qsizetype i = 0; i < screens.size() && i < urls.size(); ++i) {
        if (urls[i].isEmpty())
            continue;
        byScreen.insert(screens[i], urls[i]);
        wanted.insert(urls[i]);
    }
    screenPictures_ = byScreen;

    bool changed = false;
    // Removing the token along with the entry makes finished() drop the result of a job still
    // running for that URL.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        tokens_.remove(it.key());
        it = entries_.erase(it);
        changed = true;
    }
    for (const QUrl &url : std::as_const(wanted)) {
        const QDateTime modified = QFileInfo(url.toLocalFile()).lastModified();
        // A Loading or Ready entry is kept as it is. An Unavailable one is retried only when the
        // file's time differs; for example, a missing file (invalid time) that has since appeared
        // now has a valid time.
        if (const auto it = entries_.constFind(url);
            it != entries_.cend() && (it->state != State::Unavailable || it->modified == modified))
            continue;
        entries_.insert(url, Entry{State::Loading, {}, modified});
        // Each job gets a fresh token, so a re-queued URL makes any older job's result stale.
        const quint64 token = ++nextToken_;
        tokens_.insert(url, token);
        changed = true;
        auto done = deliverLater<QImage>(this, [this, url, token](QImage image) { finished(url, token, image); });
        // The job captures copies of the blurrer and the path, so the worker thread never reads
        // members of this object.
        pool_->start([blur = blur_, path = url.toLocalFile(), done] { done(blur(path)); });
    }
    if (changed)
        emit entriesChanged();
}

void Wallpapers::finished(const QUrl &url, quint64 token, const QImage &image)
{
    // Dropped when the URL left the set (or left and came back) while the work ran.
    if (tokens_.value(url) != token)
        return;
    tokens_.remove(url);
    Entry &entry = entries_[url];
    // A null image from the blurrer means the file could not be turned into a backdrop.
    entry.state = image.isNull() ? State::Unavailable : State::Ready;
    entry.image = image;
    emit entriesChanged();
}

Wallpapers::State Wallpapers::stateFor(const QString &screen) const
{
    // An unknown display maps to an empty URL, which has no entry and so reads as Unavailable.
    const auto it = entries_.constFind(pictureFor(screen));
    return it == entries_.cend() ? State::Unavailable : it->state;
}

// A missing entry yields a default Entry, whose image is null.
QImage Wallpapers::imageFor(const QString &screen) const { return entries_.value(pictureFor(screen)).image; }
