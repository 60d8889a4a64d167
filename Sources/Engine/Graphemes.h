#pragma once

#include <QString>

// Text measured in user-perceived characters (grapheme clusters), so an emoji with its
// modifiers or a letter with combining marks counts as one.
namespace Graphemes {
qsizetype count(const QString &text);
// The first `limit` user-perceived characters of `text`.
QString first(const QString &text, qsizetype limit);
} // namespace Graphemes
