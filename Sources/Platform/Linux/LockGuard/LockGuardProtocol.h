#pragma once

// What the lock guard (quillmoth-lock-guard) and the program's lock covers agree on (through
// LockGuardLink). Plain C++: the guard has no Qt.
//
// The guard supervises the program while the screen is locked: it restarts a program that died
// or hung with --resume-locked and keeps the lock's count of wrong passwords for it. On X11 it
// also holds the cover window and the grabs; under a Wayland compositor with the session lock
// protocol (started with --supervise) the compositor holds the screen and the guard only
// supervises.
//
// The two talk over a Unix stream socket in text lines ending in '\n'.
//   guard -> program:  "cover <window>"        X11: the cover is up; parent the content to <window>
//                      "grabbed"                X11: keyboard and pointer are held
//                      "failures <n> <ms>"      to a program the guard restarted: the lock had <n>
//                                               wrong passwords, the last one <ms> milliseconds ago
//                                               (the guard's monotonic clock); only when <n> > 0
//   program -> guard:  "key <window> <x> <y>"   X11: forward input to <window>, placed at x,y on
//                                               the cover; also says the lock view is up
//                      "shown"                  the lock view is up (where no "key" is sent)
//                      "alive"                  heartbeat, at least every `heartbeatSeconds`
//                      "failures <n>"           the lock's count of wrong passwords is now <n>; the
//                                               guard notes the time of each change
//                      "unlock"                 the lock was opened: release everything and exit
// Window ids, coordinates and numbers are decimal.
namespace LockGuard {
inline constexpr const char *executableName = "quillmoth-lock-guard";
// The socket is always this descriptor in the child (the guard, or a program the guard starts).
inline constexpr int socketFd = 3;
// The guard is started as:
//   quillmoth-lock-guard --program <path of quillmoth> [--backdrop RRGGBB] [--supervise]
inline constexpr const char *programOption = "--program";
inline constexpr const char *backdropOption = "--backdrop";
// Only supervise: no X11 cover, no grabs (the compositor holds the locked session).
inline constexpr const char *superviseOption = "--supervise";
// The guard restarts a program that died or hung while locked with this flag; the program then
// finds the guard's socket on `socketFd` and locks at once.
inline constexpr const char *resumeLockedFlag = "--resume-locked";
// The program says "alive" this often; silence for `hangSeconds` means it hung.
inline constexpr double heartbeatSeconds = 1.0;
inline constexpr double hangSeconds = 5.0;
// Colour of the cover before (and between) the program's content.
inline constexpr unsigned backdropRgb = 0x000000;
} // namespace LockGuard
