#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class DesktopPictureLookup;

// The blurred desktop pictures behind the lock screen, prepared ahead of need and kept in
// memory, one entry per picture URL. Displays that share a picture share its entry.
//
// Decoding and blurring run on a small pool of low-priority threads; the results come back to
// the main thread; nothing ever waits for them. An entry stays as it is while its URL is in use
// (a file replaced under the same name keeps the old blur), except that a picture that could not
// be read is tried again by the next prepare() once its file has changed (it appeared, or was
// written again).
class Wallpapers : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Ready, Unavailable };
    Q_ENUM(State)
    struct Entry
    {
        State state = State::Loading;
        QImage image;       // set when ready
        QDateTime modified; // of the file when its work started; invalid when it was missing
    };

    using Blurrer = std::function<QImage(const QString &path)>;
    using ScreenList = std::function<QStringList()>;

    // `screens` names the current displays in the desktop's order; `blur` turns a file into its
    // backdrop (null when it cannot), and runs off the main thread.
    Wallpapers(DesktopPictureLookup &lookup, ScreenList screens, Blurrer blur, QObject *parent = nullptr);
    ~Wallpapers() override;

    // Looks the pictures up again: drops entries no display uses any more and starts the work
    // for new ones. Returns at once.
    void prepare();

    const QHash<QUrl, Entry> &entries() const { return entries_; }
    // The picture of the display named `screen` as of the last prepare(); empty when none.
    QUrl pictureFor(const QString &screen) const { return screenPictures_.value(screen); }
    // The entry for a display; no entry is unavailable.
    State stateFor(const QString &screen) const;
    QImage imageFor(const QString &screen) const;

    // Waits until no work is running (for tests and benchmarks).
    void waitForIdle() { pool_->waitForDone(); }

signals:
    void entriesChanged();

private:
    void finished(const QUrl &url, quint64 token, const QImage &image);

    DesktopPictureLookup &lookup_;
    ScreenList screens_;
    Blurrer blur_;
    QHash<QUrl, Entry> entries_;
    QHash<QUrl, quint64> tokens_; // the work each loading entry waits for
    QHash<QString, QUrl> screenPictures_;
    quint64 nextToken_ = 0;
    // Not owned while work still runs at destruction: a picture that never opens (a hung network
    // mount) must not hold up the exit, so its pool is left behind and ends with the process.
    QThreadPool *pool_;
};
