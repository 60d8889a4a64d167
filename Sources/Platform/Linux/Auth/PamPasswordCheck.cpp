#include "PamPasswordCheck.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Platform/Linux/Auth/PamCheckProtocol.h"
#include "Platform/Linux/InstallPaths.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Overwrites a buffer that held a secret.
void zero(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Writes all of `bytes` to a socket without ever raising SIGPIPE.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

PamPasswordCheck::PamPasswordCheck(Clock &clock, QString helperPath, QObject *parent)
    : QObject(parent), clock_(clock), helperPath_(std::move(helperPath))
{}

PamPasswordCheck::~PamPasswordCheck() = default;

QString PamPasswordCheck::defaultHelperPath() { return InstallPaths::helper(QLatin1String(PamCheck::executableName)); }

bool PamPasswordCheck::hasAccount() const
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd record{};
    passwd *found = nullptr;
    return ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found;
}

void PamPasswordCheck::check(const QString &password, QObject *context, std::function<void(bool)> done)
{
    // Every answer, the early refusals included, reaches the caller later from the loop.
    const std::function<void(bool)> answer = deliverLater<bool>(context, std::move(done));

    QByteArray secret = password.toUtf8();
    int channel[2];
    if (secret.size() > PamCheck::maxPasswordBytes
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        zero(secret);
        answer(false);
        return;
    }

    auto *process = new QProcess(this);
    process->setProgram(helperPath_);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The child reads the password from its end of the socket as standard input; both ends are
    // close-on-exec, so only that copy survives into the helper.
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    const int childEnd = channel[1];
    process->setChildProcessModifier([childEnd] {
        if (childEnd == STDIN_FILENO)
            ::fcntl(STDIN_FILENO, F_SETFD, 0); // our own stdin was closed and the socket took its place
        else
            ::dup2(childEnd, STDIN_FILENO);
    });

    running_[process] = Run{clock_.singleShot(timeLimit, process, [process] { process->kill(); }), answer};
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        finish(process, status == QProcess::NormalExit && code == PamCheck::passwordAccepted);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(process, false);
    });

    process->start();
    ::close(channel[1]);
    if (process->state() != QProcess::NotRunning)
        sendAll(channel[0], secret); // a helper that died early fails by its exit status
    ::shutdown(channel[0], SHUT_WR);
    ::close(channel[0]);
    zero(secret);
}

void PamPasswordCheck::finish(QProcess *process, bool accepted)
{
    auto it = running_.find(process);
    if (it == running_.end())
        return;
    Run run = std::move(it->second);
    running_.erase(it);
    process->deleteLater();
    run.done(accepted);
}
