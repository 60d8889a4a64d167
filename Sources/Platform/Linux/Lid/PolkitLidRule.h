#pragma once

#include <QByteArray>
#include <QString>

// The polkit rule that grants one user logind's lid lock without authentication, and the
// script that installs it as root.
namespace PolkitLidRule {
// /etc/polkit-1/rules.d/50-quillmoth.rules
QString defaultPath();
// The polkit action that guards a "handle-lid-switch" lock.
QString action();

// Whether the login name (the exact bytes of the passwd entry) may be written into the rule:
// valid UTF-8 that decodes and encodes back to the same bytes (so nothing, a byte-order mark
// included, is dropped or replaced on the way), not empty, and every character a letter, a
// number, ".", "_" or "-". The name then goes into the rule unchanged.
bool isValidLoginName(const QByteArray &name);

// The rule text for `loginName` (which must be valid).
QString ruleText(const QByteArray &loginName);
// The install script: writes the rule to a temporary file beside `rulesPath`, checks it was
// written, makes it world-readable and moves it into place; stops at the first failing command
// and then leaves nothing behind.
QString installScript(const QByteArray &loginName, const QString &rulesPath);
} // namespace PolkitLidRule
