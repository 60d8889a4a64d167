#pragma once

class QDBusUnixFileDescriptor;

// logind hands out locks as file descriptors inside D-Bus messages. The message owns its
// copy, so whoever keeps the lock takes a duplicate of its own, close-on-exec so that the
// lock never leaks into a child process. -1 when the descriptor is invalid or cannot be
// duplicated.
int duplicateLogindDescriptor(const QDBusUnixFileDescriptor &descriptor);
