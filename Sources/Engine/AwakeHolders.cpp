/*
 * Combines inhibitor entries from several lists and keeps the last list read. merged folds entries
 * with the same program and reason into one and orders them. AwakeHolders::refresh asks the source
 * for a fresh list. It stores and announces the reply only if no newer refresh has started since,
 * so a slow, stale reply cannot replace a newer list.
 */
#include "AwakeHolders.h"

#include <QCoreApplication>

#include <algorithm>

QString AwakeHolder::whatText() const
{
    QStringList parts;
    if (what & sleep)
        parts << QCoreApplication::translate("AwakeHolders", "sleep");
    if (what & idle)
        parts << QCoreApplication::translate("AwakeHolders", "idle");
    if (what & lid)
        parts << QCoreApplication::translate("AwakeHolders", "lid");
    return parts.join(QStringLiteral(", "));
}

QList<AwakeHolder> AwakeHolder::merged(const QList<AwakeHolder> &holders)
{
    QList<AwakeHolder> result;
    for (const AwakeHolder &holder : holders) {
        // Program names match case-insensitively and reasons after trimming. The first entry's
        // spelling of both is kept.
        const auto same = std::find_if(result.begin(), result.end(), [&](const AwakeHolder &h) {
            return h.who.compare(holder.who, Qt::CaseInsensitive) == 0 && h.why.trimmed() == holder.why.trimmed();
        });
        if (same == result.end()) {
            result.append(holder);
            continue;
        }
        same->what |= holder.what;
        same->ours = same->ours || holder.ours;
        same->sources |= holder.sources;
    }
    // A stable sort keeps input order among entries whose names compare equal.
    std::stable_sort(result.begin(), result.end(), [](const AwakeHolder &a, const AwakeHolder &b) {
        if (a.ours != b.ours)
            return a.ours;
        return a.who.compare(b.who, Qt::CaseInsensitive) < 0;
    });
    return result;
}

AwakeHolders::AwakeHolders(AwakeHolderSource &source, QObject *parent) : QObject(parent), source_(source) {}

void AwakeHolders::refresh()
{
    // Each request captures its generation. A reply from an older request is dropped without
    // emitting refreshed.
    const qint64 generation = ++generation_;
    source_.list(this, [this, generation](const QList<AwakeHolder> &holders) {
        if (generation != generation_)
            return;
        if (holders != holders_) {
            holders_ = holders;
            emit changed();
        }
        emit refreshed();
    });
}
