#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <optional>

// A KDE configuration file (KConfig's format) edited line by line, as KConfig itself would:
// groups are nested through consecutive headers ("[AC][HandleButtonEvents]"), and every line
// not touched by an edit stays exactly as it was, byte for byte.
//
// Only what the lid settings need: find groups, read, set and remove one key.
class KConfigText
{
public:
    using GroupPath = QByteArrayList;

    // nullopt when the text is not a KConfig file: not UTF-8, a NUL byte, a header without its
    // closing bracket, or an entry without "=".
    static std::optional<KConfigText> parse(const QByteArray &text);

    // Whether a header carries KConfig's immutable flag ("[$i]"): KDE then ignores changes.
    bool hasImmutableGroups() const { return immutable_; }

    QByteArray text() const { return lines_.join('\n'); }

    // Every group in the file, in the order of their first header.
    QList<GroupPath> groups() const;
    bool hasGroup(const GroupPath &group) const;
    // The whole line holding `key` in `group` (the last one, as KConfig reads it); nullopt when absent.
    std::optional<QByteArray> entryLine(const GroupPath &group, const QByteArray &key) const;
    // Sets `key=value` in `group`: in place where the key exists (every occurrence), else as a
    // new line after the group's last entry, else in a new group at the end of the file.
    void setEntry(const GroupPath &group, const QByteArray &key, const QByteArray &value);
    // Puts back exactly `line` where `key` is, or adds it like setEntry.
    void setEntryLine(const GroupPath &group, const QByteArray &key, const QByteArray &line);
    // Removes every line holding `key` in `group`.
    void removeEntry(const GroupPath &group, const QByteArray &key);
    // Removes the group's headers when it has no lines left but blank ones (with the blank line
    // that was added before it).
    void removeGroupIfEmpty(const GroupPath &group);

private:
    struct Line
    {
        enum Kind { other, header, entry } kind = other;
        GroupPath group; // headers: the group they open
        QByteArray key;  // entries: the key, trimmed, without locale or flags
        bool immutable = false;
    };
    static std::optional<Line> classify(const QByteArray &line);
    void reclassify();
    // The group each line belongs to (the header line belongs to its own group).
    QList<GroupPath> owners() const;

    QByteArrayList lines_;
    QList<Line> kinds_;
    bool immutable_ = false;
};
