/*
 * Counts and cuts text at grapheme boundaries found by `QTextBoundaryFinder`, so a cut never
 * splits a cluster.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

qsizetype count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QString first(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    qsizetype end;
    while ((end = finder.toNextBoundary()) != -1) {
        if (++n == limit)
            return text.left(end);
    }
    // Text with fewer than `limit` clusters is returned whole.
    return text;
}

} // namespace Graphemes
