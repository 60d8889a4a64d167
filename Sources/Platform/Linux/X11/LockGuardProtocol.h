#pragma once

// What the lock guard (quillmoth-lock-guard) and X11LockGuardCover agree on. Plain C++: the
// guard has no Qt.
//
// The two talk over a Unix stream socket in text lines ending in '\n'.
//   guard -> program:  "cover <window>"        the cover is up; parent the content to <window>
//                      "grabbed"                keyboard and pointer are held
//                      "failures <n> <ms>"      to a program the guard restarted: the lock had <n>
//                                               wrong passwords, the last one <ms> milliseconds ago
//                                               (the guard's monotonic clock); only when <n> > 0
//   program -> guard:  "key <window> <x> <y>"   forward input to <window>, placed at x,y on the cover
//                      "alive"                  heartbeat, at least every `heartbeatSeconds`
//                      "failures <n>"           the lock's count of wrong passwords is now <n>; the
//                                               guard notes the time of each change
//                      "unlock"                 the lock was opened: release everything and exit
// Window ids, coordinates and numbers are decimal.
namespace LockGuard {
inline constexpr const char *executableName = "quillmoth-lock-guard";
// The socket is always this descriptor in the child (the guard, or a program the guard starts).
inline constexpr int socketFd = 3;
// The guard is started as: quillmoth-lock-guard --program <path of quillmoth> [--backdrop RRGGBB]
inline constexpr const char *programOption = "--program";
inline constexpr const char *backdropOption = "--backdrop";
// The guard restarts a program that died or hung while locked with this flag; the program then
// finds the guard's socket on `socketFd` and locks at once.
inline constexpr const char *resumeLockedFlag = "--resume-locked";
// The program says "alive" this often; silence for `hangSeconds` means it hung.
inline constexpr double heartbeatSeconds = 1.0;
inline constexpr double hangSeconds = 5.0;
// Colour of the cover before (and between) the program's content.
inline constexpr unsigned backdropRgb = 0x000000;
} // namespace LockGuard
