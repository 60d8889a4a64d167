/*
 * Reads a user's passwd entry with the reentrant getpwuid_r and copies its name, home and gecos
 * bytes into a UserAccount.
 */
#include "UserAccount.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::optional<UserAccount> UserAccount::forUid(uid_t uid)
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    for (;;) {
        passwd record{};
        passwd *found = nullptr;
        const int error = ::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found);
        // On ERANGE the buffer doubles (1024, 2048, …). Once it reaches 1 MiB, a further ERANGE
        // falls through and the lookup returns nothing.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_name)
            return std::nullopt;
        return UserAccount{QByteArray(found->pw_name), QByteArray(found->pw_dir ? found->pw_dir : ""),
                           QByteArray(found->pw_gecos ? found->pw_gecos : "")};
    }
}

std::optional<UserAccount> UserAccount::current() { return forUid(::getuid()); }
