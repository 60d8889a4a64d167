/*
 * Gives the caller its own close-on-exec copy of a descriptor carried by D-Bus.
 */
#include "LogindDescriptor.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

int duplicateLogindDescriptor(const QDBusUnixFileDescriptor &descriptor)
{
    if (!descriptor.isValid())
        return -1;
    return ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}
