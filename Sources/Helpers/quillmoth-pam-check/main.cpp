// quillmoth-pam-check: checks the password of the account that runs it.
//
// The password arrives on standard input (read to end of file, never from the command line or
// the environment). The account is always the caller's own (getuid()); nothing on the command
// line can choose another. The answer is the exit status alone: PamCheck::passwordAccepted
// when PAM authenticated the account and its account checks passed, anything else otherwise.
// Buffers that held the password are zeroed before the process ends; nothing about the
// password is ever written anywhere.

#include "Platform/Linux/Auth/PamCheckProtocol.h"

#include <security/pam_appl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QUILLMOTH_PAM_DIR
#define QUILLMOTH_PAM_DIR "/etc/pam.d"
#endif

namespace {

// Where PAM reads service files. Under pam_wrapper (the test harness, which only takes effect
// when preloaded) that is its service folder instead.
std::string pamServiceDir()
{
    const char *wrapper = std::getenv("PAM_WRAPPER");
    const char *dir = std::getenv("PAM_WRAPPER_SERVICE_DIR");
    if (wrapper && std::strcmp(wrapper, "1") == 0 && dir && *dir)
        return dir;
    return QUILLMOTH_PAM_DIR;
}

// Our own service when it is installed, else the one every system has.
std::string chooseService()
{
    struct stat st
    {};
    const std::string own = pamServiceDir() + "/quillmoth";
    return ::stat(own.c_str(), &st) == 0 ? "quillmoth" : "login";
}

std::string currentUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), 0);
    passwd record{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

struct Secret
{
    char data[PamCheck::maxPasswordBytes + 2] = {};
    size_t length = 0;
    Secret() { ::mlock(data, sizeof data); }
    ~Secret()
    {
        ::explicit_bzero(data, sizeof data);
        ::munlock(data, sizeof data);
    }
};

// Reads standard input to its end. False when it is too long, holds a NUL byte or cannot be read.
bool readPassword(Secret &secret)
{
    for (;;) {
        const size_t room = sizeof secret.data - 1 - secret.length;
        if (room == 0)
            return false;
        const ssize_t n = ::read(STDIN_FILENO, secret.data + secret.length, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        secret.length += size_t(n);
    }
    if (secret.length > size_t(PamCheck::maxPasswordBytes))
        return false;
    return std::memchr(secret.data, '\0', secret.length) == nullptr;
}

void dropReplies(pam_response *replies, int count)
{
    if (!replies)
        return;
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            ::explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Answers every hidden-input prompt with the password; informational messages get an empty
// answer. A visible-input prompt is a question we cannot answer, so the conversation fails.
int converse(int count, const pam_message **messages, pam_response **out, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const Secret *secret = static_cast<const Secret *>(data);
    auto *replies = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = ::strndup(secret->data, secret->length);
            if (!replies[i].resp) {
                dropReplies(replies, count);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            dropReplies(replies, count);
            return PAM_CONV_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

} // namespace

int main()
{
    Secret secret;
    if (!readPassword(secret) || secret.length == 0)
        return PamCheck::checkFailed;

    const std::string user = currentUserName();
    if (user.empty())
        return PamCheck::checkFailed;

    const std::string service = chooseService();
    const pam_conv conversation{converse, &secret};
    pam_handle_t *handle = nullptr;
    int status = ::pam_start(service.c_str(), user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        std::fprintf(stderr, "quillmoth-pam-check: PAM could not start the \"%s\" service\n", service.c_str());
        return PamCheck::checkFailed;
    }
    if (const char *display = std::getenv("DISPLAY"); display && *display)
        ::pam_set_item(handle, PAM_TTY, display);

    status = ::pam_authenticate(handle, 0);
    if (status == PAM_SUCCESS) {
        status = ::pam_acct_mgmt(handle, 0);
        // The password was right; an expired one is for the desktop to renew, not a reason to
        // keep the screen locked.
        if (status == PAM_NEW_AUTHTOK_REQD)
            status = PAM_SUCCESS;
    }
    ::pam_end(handle, status);

    if (status == PAM_SUCCESS)
        return PamCheck::passwordAccepted;
    return status == PAM_AUTH_ERR || status == PAM_PERM_DENIED ? PamCheck::passwordRejected : PamCheck::checkFailed;
}
