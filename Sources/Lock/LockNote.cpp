/*
 * Cuts note text to maxLength graphemes; storing trims again, since the cut may end in spaces.
 */
#include "LockNote.h"

#include "Engine/Graphemes.h"

namespace LockNote {

QString limited(const QString &text) { return Graphemes::first(text, maxLength); }

QString toStore(const QString &text) { return Graphemes::first(text.trimmed(), maxLength).trimmed(); }

} // namespace LockNote
