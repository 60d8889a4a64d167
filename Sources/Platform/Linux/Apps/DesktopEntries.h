#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The installed applications, from the desktop entries ("*.desktop") in the applications
// folders of the XDG data directories.
namespace DesktopEntries {

struct Entry
{
    QString id;          // the file name, "org.kde.kdenlive.desktop"
    QString name;        // in the user's language where the entry has it
    QString icon;        // a theme icon name or an absolute path; may be empty
    QString executable;  // the file name of the program its Exec line runs
    bool hidden = false; // NoDisplay, Hidden, or not an application
};

// One entry's text. `languages` are the locale names to prefer for the name, most wanted
// first ("de_DE", "de").
Entry parse(const QByteArray &text, const QStringList &languages = {});
// The user's locale names, as `parse` takes them.
QStringList preferredLanguages();

// The applications a user may choose among, sorted by name: the first entry of an id wins (the
// user's own folder comes first and may hide a system entry), hidden entries and entries
// without a program are left out. `folders`: the applications folders, most important first;
// by default those of XDG_DATA_HOME and XDG_DATA_DIRS.
QList<Entry> installed(const QStringList &folders);
QList<Entry> installed();

// The name of the installed application with the id `id` ("org.kde.kdenlive.desktop"), in the
// user's language; empty when there is none.
QString nameOf(const QString &id);

} // namespace DesktopEntries
