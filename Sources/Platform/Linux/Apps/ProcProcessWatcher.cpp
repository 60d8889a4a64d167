/*
 * Polls /proc to see which watched applications are running. watch() resolves each watched name,
 * either a plain executable or a ".desktop" id, to an executable file name. It then schedules a
 * first scan for the next event-loop turn, which starts a repeating timer. scan() matches the comm
 * of every numeric /proc entry against the names cut to the kernel's length. For cut names it
 * checks the exe link, and it emits changed when the running list, kept in watch order, differs
 * from the previous one.
 */
#include "ProcProcessWatcher.h"

#include "DesktopEntries.h"
#include "Engine/Clock.h"
#include "Engine/LogOnce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcesses, "com.tarnwick.quillmoth.autoawake", QtInfoMsg)

namespace {
constexpr double scanInterval = 5;
constexpr double scanTolerance = 1;
// A longer name shows up cut: "gnome-calculator" (16 characters) appears in comm as
// "gnome-calculato".
constexpr int commLength = 15; // TASK_COMM_LEN less its terminator

const LogOnce &log()
{
    static const LogOnce once(lcProcesses);
    return once;
}

// Reads a small file of /proc whole; empty when it is gone (the process ended) or unreadable.
QByteArray readSmall(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A single read of 64 bytes covers comm (at most 15 characters and a newline); longer files
    // come back cut short.
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}
} // namespace

ProcProcessWatcher::ProcProcessWatcher(Clock &clock, QString procRoot, QObject *parent)
    : ProcessWatching(parent), clock_(clock), procRoot_(std::move(procRoot))
{}

ProcProcessWatcher::~ProcProcessWatcher() = default;

void ProcProcessWatcher::watch(const QStringList &names)
{
    names_ = names;
    executables_.clear();
    displayNames_.clear();
    for (const QString &name : names) {
        // A name without ".desktop" is taken as the executable's file name as it stands.
        if (!name.endsWith(QLatin1String(".desktop"))) {
            executables_.insert(name, name);
            continue;
        }
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
        QFile file(path);
        // A missing or unopenable entry yields an empty Entry, which is logged and skipped below.
        const DesktopEntries::Entry entry =
            !path.isEmpty() && file.open(QIODevice::ReadOnly)
                ? DesktopEntries::parse(file.read(1 << 16), DesktopEntries::preferredLanguages())
                : DesktopEntries::Entry{};
        if (entry.executable.isEmpty()) {
            log().warn(QStringLiteral("desktop:") + name,
                       QStringLiteral("No application %1 with a program to watch was found; skipped").arg(name));
            continue;
        }
        executables_.insert(name, entry.executable);
        if (!entry.name.isEmpty())
            displayNames_.insert(name, entry.name);
    }
    // This checks the list as given, not the resolved map. If every name failed to resolve, the
    // timer still runs and each scan finds nothing. Only a truly empty list stops it and clears
    // running_, emitting changed only if something had been running.
    if (names_.isEmpty()) {
        timer_.reset();
        if (!std::exchange(running_, {}).isEmpty())
            emit changed();
        return;
    }
    // The first scan runs from the loop, so the owner has finished applying its new list.
    timer_ = clock_.singleShot(0, this, [this] {
        // The repeating timer replaces the single-shot one inside its own callback, and the first
        // scan then runs at once instead of after the first interval.
        timer_ = clock_.repeating(scanInterval, scanTolerance, this, [this] { scan(); });
        scan();
    });
}

QString ProcProcessWatcher::displayName(const QString &name) const { return displayNames_.value(name, name); }

void ProcProcessWatcher::scan()
{
    // The kernel's names of the wanted executables: at most 15 characters.
    QHash<QByteArray, QStringList> byComm;
    // Several watched names can share one comm key; a ".desktop" id and its program name both map
    // to "firefox", so a single process marks both.
    for (auto it = executables_.cbegin(); it != executables_.cend(); ++it)
        byComm[it.value().left(commLength).toUtf8()] << it.key();

    QSet<QString> found;
    const QByteArray root = QFile::encodeName(procRoot_);
    DIR *dir = ::opendir(root.constData());
    // With /proc unreadable, running_ keeps its last value and no change is emitted.
    if (!dir) {
        log().warn(QStringLiteral("proc"),
                   QStringLiteral("Cannot read %1; applications are not watched").arg(procRoot_));
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        // Only entries starting with a digit from 1 to 9 are processes; "self", "." and other
        // names are skipped.
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const QByteArray base = root + '/' + e->d_name;
        // A process that ended between readdir and the read gives an empty comm and no match.
        QByteArray comm = readSmall(base + "/comm");
        if (comm.endsWith('\n'))
            comm.chop(1);
        const auto hit = byComm.constFind(comm);
        if (hit == byComm.cend())
            continue;
        for (const QString &name : *hit) {
            const QString executable = executables_.value(name);
            // comm matched only a prefix here. The exe link settles it, but when readlink fails
            // (for example, on another user's process) the comm match alone counts.
            if (executable.size() > commLength) {
                // A cut name: the executable's file name decides, where it can be read.
                char target[4096];
                // readlink writes no terminator; the length n is passed along explicitly instead.
                const ssize_t n = ::readlink((base + "/exe").constData(), target, sizeof target - 1);
                if (n > 0 && QFileInfo(QFile::decodeName(QByteArray(target, n))).fileName() != executable)
                    continue;
            }
            found.insert(name);
        }
    }
    ::closedir(dir);

    // Walking names_ puts the list in watch order, so the comparison ignores the order in which
    // processes were found.
    QStringList running;
    for (const QString &name : names_)
        if (found.contains(name))
            running << name;
    if (running != running_) {
        running_ = running;
        emit changed();
    }
}
