#pragma once

// What the password helper (quillmoth-pam-check) and PamPasswordCheck agree on. The helper reads
// the password from standard input up to end of file and answers only with its exit status.
namespace PamCheck {
inline constexpr const char *executableName = "quillmoth-pam-check";
// The one exit status that means "this is the account's password". Anything else (another
// status, a crash, a kill) is a failed check.
inline constexpr int passwordAccepted = 42;
inline constexpr int passwordRejected = 1;
inline constexpr int checkFailed = 2;
// Longest password accepted, in bytes.
inline constexpr int maxPasswordBytes = 4096;
} // namespace PamCheck
