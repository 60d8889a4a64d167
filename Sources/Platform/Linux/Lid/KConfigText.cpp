/*
 * Holds the raw lines alongside a parallel list of their classifications, and every lookup and
 * edit indexes both lists together. owners() gives each line the group of the last header above
 * it, and lookups and edits pick lines by that group and the entry key. Each edit changes lines_
 * and then calls reclassify() to line the two lists up again.
 */
#include "KConfigText.h"

#include <QStringDecoder>

std::optional<KConfigText::Line> KConfigText::classify(const QByteArray &raw)
{
    const QByteArray line = raw.trimmed();
    Line result;
    if (line.isEmpty() || line.startsWith('#'))
        return result;
    if (line.startsWith('[')) {
        // "[a][b]" and flags such as "[$i]" after the names; "\]" does not end a name.
        result.kind = Line::header;
        qsizetype i = 0;
        while (i < line.size() && line[i] == '[') {
            QByteArray name;
            qsizetype j = i + 1;
            bool closed = false;
            for (; j < line.size(); ++j) {
                // A backslash takes the next byte into the name as is, so "[a\]b]" yields the name
                // a\]b with its backslash kept.
                if (line[j] == '\\' && j + 1 < line.size()) {
                    name += line[j];
                    name += line[++j];
                } else if (line[j] == ']') {
                    closed = true;
                    break;
                } else {
                    name += line[j];
                }
            }
            if (!closed)
                return std::nullopt;
            // Names starting with '$' are flags, not group names, and only a flag containing 'i'
            // marks the file immutable: "[Foo][$i]" gives group Foo, immutable.
            if (!name.startsWith('$'))
                result.group << name;
            else if (name.contains('i'))
                result.immutable = true;
            i = j + 1;
        }
        // Text after the last bracket (as in "[a] x") or a flags-only header without 'i' (as in
        // "[$e]") makes the whole file unparseable.
        if (i != line.size() || (result.group.isEmpty() && !result.immutable))
            return std::nullopt;
        return result;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    QByteArray key = line.left(eq).trimmed();
    if (const qsizetype bracket = key.indexOf('['); bracket > 0)
        key = key.left(bracket).trimmed(); // "key[$e]", "key[de]"
    result.kind = Line::entry;
    result.key = key;
    return result;
}

std::optional<KConfigText> KConfigText::parse(const QByteArray &text)
{
    if (text.contains('\0'))
        return std::nullopt;
    // The text is decoded only to learn whether it is valid UTF-8; the decoded string is dropped.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(text));
    if (utf8.hasError())
        return std::nullopt;
    KConfigText config;
    // Splitting keeps a trailing empty element for a final line feed: "a=1\n" gives ["a=1", ""],
    // and text() joins it back to "a=1\n".
    config.lines_ = text.split('\n');
    for (const QByteArray &line : std::as_const(config.lines_)) {
        const auto kind = classify(line);
        if (!kind)
            return std::nullopt;
        config.kinds_ << *kind;
        config.immutable_ = config.immutable_ || kind->immutable;
    }
    return config;
}

void KConfigText::reclassify()
{
    kinds_.clear();
    for (const QByteArray &line : std::as_const(lines_))
        kinds_ << classify(line).value_or(Line{});
}

QList<KConfigText::GroupPath> KConfigText::owners() const
{
    QList<GroupPath> result;
    GroupPath current; // before any header: the default group
    for (const Line &line : kinds_) {
        if (line.kind == Line::header)
            current = line.group;
        result << current;
    }
    return result;
}

QList<KConfigText::GroupPath> KConfigText::groups() const
{
    QList<GroupPath> result;
    for (const Line &line : kinds_)
        if (line.kind == Line::header && !line.group.isEmpty() && !result.contains(line.group))
            result << line.group;
    return result;
}

bool KConfigText::hasGroup(const GroupPath &group) const { return groups().contains(group); }

std::optional<QByteArray> KConfigText::entryLine(const GroupPath &group, const QByteArray &key) const
{
    const auto owner = owners();
    std::optional<QByteArray> found;
    // Later matches overwrite earlier ones, so a duplicated key yields its last line.
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (owner[i] == group && kinds_[i].kind == Line::entry && kinds_[i].key == key)
            found = lines_[i];
    return found;
}

void KConfigText::setEntry(const GroupPath &group, const QByteArray &key, const QByteArray &value)
{
    setEntryLine(group, key, key + '=' + value);
}

void KConfigText::setEntryLine(const GroupPath &group, const QByteArray &key, const QByteArray &line)
{
    const auto owner = owners();
    bool replaced = false;
    qsizetype lastOfGroup = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (owner[i] != group)
            continue;
        if (kinds_[i].kind == Line::entry && kinds_[i].key == key) {
            lines_[i] = line;
            replaced = true;
        }
        // Headers, entries and comments of the group move lastOfGroup but blank lines do not, so a
        // new entry goes before the group's trailing blank lines.
        if (kinds_[i].kind != Line::other || !lines_[i].trimmed().isEmpty())
            lastOfGroup = i;
    }
    if (!replaced) {
        if (lastOfGroup >= 0) {
            lines_.insert(lastOfGroup + 1, line);
        } else {
            QByteArray header;
            for (const QByteArray &name : group)
                header += '[' + name + ']';
            // Keep the file's final line feed last; separate the new group by a blank line.
            qsizetype at = lines_.size();
            // Example: "a=1\n" splits to ["a=1", ""], so at is 1 and the lines become ["a=1", "",
            // "[G]", "k=v", ""], that is "a=1\n\n[G]\nk=v\n".
            if (at > 0 && lines_.last().isEmpty())
                --at;
            QByteArrayList added;
            if (at > 0)
                added << QByteArray();
            added << header << line;
            for (qsizetype k = 0; k < added.size(); ++k)
                lines_.insert(at + k, added[k]);
            if (lines_.size() == added.size())
                lines_ << QByteArray(); // a new file ends with a line feed
        }
    }
    reclassify();
}

void KConfigText::removeEntry(const GroupPath &group, const QByteArray &key)
{
    const auto owner = owners();
    // Walking backwards keeps valid both the indices still to visit and the owners computed before
    // the loop after each removal.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i)
        if (owner[i] == group && kinds_[i].kind == Line::entry && kinds_[i].key == key)
            lines_.removeAt(i);
    reclassify();
}

void KConfigText::removeGroupIfEmpty(const GroupPath &group)
{
    const auto owner = owners();
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (owner[i] == group && kinds_[i].kind == Line::entry)
            return;
    // Every header of the group is removed, since one group may be opened more than once.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        if (!(kinds_[i].kind == Line::header && kinds_[i].group == group))
            continue;
        lines_.removeAt(i);
        // The blank lines of the empty group, and the one that separated it from the last group.
        while (i < lines_.size() && lines_[i].trimmed().isEmpty() && i + 1 < lines_.size())
            lines_.removeAt(i);
        if (i > 0 && lines_[i - 1].trimmed().isEmpty())
            lines_.removeAt(i - 1);
    }
    reclassify();
}
