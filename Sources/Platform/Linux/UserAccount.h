#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <optional>

// The passwd entry of a user id, read with getpwuid_r. Fields are the exact bytes of the
// entry: a login name is not text in any particular encoding until someone checks it.
struct UserAccount
{
    QByteArray loginName;
    QByteArray home;
    QByteArray gecos;

    // The entry of `uid`; nothing when there is none or it cannot be read.
    static std::optional<UserAccount> forUid(uid_t uid);
    // The entry of the real user id.
    static std::optional<UserAccount> current();
};
