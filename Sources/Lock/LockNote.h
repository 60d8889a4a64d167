#pragma once

#include <QString>

// The lock-screen note as the editor handles it.
namespace LockNote {
// The most the note holds, in user-perceived characters.
inline constexpr qsizetype maxLength = 60;
// What the field keeps of typed or pasted text.
QString limited(const QString &text);
// What "Save" stores: trimmed, at most maxLength characters, trimmed again.
QString toStore(const QString &text);
} // namespace LockNote
