#include "IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// One reading of the settings file: its lines as they are, and where [General]'s keys sit.
struct IniFile
{
    enum class State { Missing, Parsed, Damaged, Unreadable };
    State state = State::Missing;
    QString why; // what is wrong with a damaged or unreadable file
    bool byteOrderMark = false;
    QStringList lines{QString()};     // the text split at '\n'; an empty file is one empty line
    QHash<QString, QString> values;   // [General]'s keys, the last line of a key winning
    QHash<QString, qsizetype> lineOf; // the line that gives each key its value
    qsizetype lastKeyLine = -1;       // the last key line of [General]
    qsizetype generalHeader = -1;     // the last "[General]" line
    QList<qsizetype> skipped;         // 1-based numbers of lines that are neither key, section nor comment

    bool usable() const { return state == State::Missing || state == State::Parsed; }
};

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        default:
            out += c;
        }
    }
    // Quote text whose outer white space would otherwise be lost when read back.
    if (!out.isEmpty() && (out.front().isSpace() || out.back().isSpace()))
        out = u'"' + out + u'"';
    return out;
}

QString unescape(QString text)
{
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.mid(1, text.size() - 2);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        switch (n.unicode()) {
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case '\\':
            out += u'\\';
            break;
        case '"':
            out += u'"';
            break;
        default:
            out += u'\\';
            out += n; // unknown escapes are kept as written
        }
    }
    return out;
}

IniFile readIni(const QString &path)
{
    IniFile ini;
    QFile file(path);
    if (!file.exists())
        return ini;
    auto fail = [&](IniFile::State state, const QString &why) {
        IniFile damaged;
        damaged.state = state;
        damaged.why = why;
        return damaged;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(IniFile::State::Unreadable, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(IniFile::State::Unreadable, file.errorString());

    ini.state = IniFile::State::Parsed;
    if (bytes.startsWith(utf8Bom)) {
        ini.byteOrderMark = true;
        bytes.remove(0, utf8Bom.size());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0'))
        return fail(IniFile::State::Damaged, QStringLiteral("not UTF-8 text"));

    ini.lines = text.split(u'\n');
    bool inGeneral = true; // keys before any section header belong to [General]
    for (qsizetype n = 0; n < ini.lines.size(); ++n) {
        const QString line = ini.lines.at(n).trimmed();
        // A line that is neither a section, a key nor a comment (a slip while editing by hand) is
        // skipped and kept as it is; every other key still counts.
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                ini.skipped << n + 1;
                continue;
            }
            inGeneral = line.mid(1, line.size() - 2).trimmed() == u"General";
            if (inGeneral)
                ini.generalHeader = n;
            continue;
        }
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || !inGeneral)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            ini.skipped << n + 1;
            continue;
        }
        const QString key = line.left(eq).trimmed();
        ini.values.insert(key, unescape(line.mid(eq + 1).trimmed()));
        ini.lineOf.insert(key, n);
        ini.lastKeyLine = n;
    }
    return ini;
}

// The file's text with `key` set to `text`: the key's own line is rewritten (keeping what
// stands before its value) or, for a new key, one line is added to [General]. Every other
// line stays exactly as it was.
QByteArray patched(const IniFile &ini, const QString &key, const QString &text)
{
    QStringList lines = ini.lines;
    if (const auto it = ini.lineOf.constFind(key); it != ini.lineOf.constEnd()) {
        QString &line = lines[*it];
        const bool carriageReturn = line.endsWith(u'\r');
        qsizetype valueStart = line.indexOf(u'=') + 1;
        while (valueStart < line.size() && line.at(valueStart).isSpace() && line.at(valueStart) != u'\r')
            ++valueStart;
        line = line.left(valueStart) + escape(text) + (carriageReturn ? QStringLiteral("\r") : QString());
    } else {
        const QString entry = key + u'=' + escape(text);
        if (ini.lastKeyLine >= 0)
            lines.insert(ini.lastKeyLine + 1, entry);
        else if (ini.generalHeader >= 0)
            lines.insert(ini.generalHeader + 1, entry);
        else
            lines = QStringList{QStringLiteral("[General]"), entry}
                    + (lines == QStringList{QString()} ? QStringList{QString()} : lines);
    }
    QByteArray bytes = lines.join(u'\n').toUtf8();
    if (ini.byteOrderMark)
        bytes.prepend(utf8Bom);
    return bytes;
}

// The file a path names once symbolic links are followed (a missing target included).
QString resolveLinks(QString path)
{
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    return path;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A file nobody may write to, root included: no write permission bit is set, or the file
// system or the file's owner keeps us from writing it.
bool isReadOnly(const QString &target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat st
    {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0;
}

// Replaces `target` with `contents` through a synced temporary file in the same folder, with
// the old file's permissions (and owner, where we may set it).
bool replaceFile(const QString &target, const QByteArray &contents)
{
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(target);
    struct stat old
    {};
    const bool existed = ::stat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray tmpl = name + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, existed ? (old.st_mode & 0777) : 0644) == 0;
    if (ok && existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd, old.st_uid, old.st_gid); // only root may; others keep their own
    for (qsizetype done = 0; ok && done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.constData(), name.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tmpl.constData());
        errno = error;
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString path, QObject *parent)
    : SettingsStore(parent), path_(QFileInfo(path).absoluteFilePath())
{
    const IniFile ini = readIni(path_);
    report(ini);
    onDisk_ = ini.values;
    stamp_ = stampOf(path_);
    // An edit in place changes the file; a replace (editors, our own writes) or a new file
    // shows in its folder. Our own writes read back as no change.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reload(false); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reload(true); });
    watch();
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/com.tarnwick.quillmoth.conf");
}

IniSettingsStore::Stamp IniSettingsStore::stampOf(const QString &path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void IniSettingsStore::report(const IniFile &ini) const
{
    if (ini.state == IniFile::State::Unreadable)
        logOnce(QStringLiteral("file"),
                QStringLiteral("Settings file %1 cannot be read (%2); using defaults").arg(path_, ini.why));
    else if (ini.state == IniFile::State::Damaged)
        logOnce(QStringLiteral("file"),
                QStringLiteral("Settings file %1 cannot be parsed (%2); using defaults. It will be kept as %1.corrupt")
                    .arg(path_, ini.why));
    if (!ini.skipped.isEmpty()) {
        QStringList numbers;
        for (qsizetype n : ini.skipped)
            numbers << QString::number(n);
        const QString list = numbers.join(QStringLiteral(", "));
        logOnce(
            QStringLiteral("skipped ") + list,
            QStringLiteral("Settings file %1: skipped line %2, which is not of the form key=value").arg(path_, list));
    }
}

std::optional<QString> IniSettingsStore::stored(const QString &key) const
{
    if (const auto it = unsaved_.constFind(key); it != unsaved_.constEnd())
        return *it;
    if (const auto it = onDisk_.constFind(key); it != onDisk_.constEnd())
        return *it;
    return std::nullopt;
}

QStringList IniSettingsStore::adopt(const IniFile &ini)
{
    report(ini);
    auto value = [](const QHash<QString, QString> &from, const QString &key) {
        const auto it = from.constFind(key);
        return it == from.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    QSet<QString> keys;
    using Values = const QHash<QString, QString> *;
    for (Values from : {Values(&onDisk_), Values(&ini.values), Values(&unsaved_)})
        for (auto it = from->keyBegin(); it != from->keyEnd(); ++it)
            keys.insert(*it);

    QStringList changedKeys;
    for (const QString &key : std::as_const(keys)) {
        const std::optional<QString> before = stored(key);
        // An edit of a key on disk is newer than a value the file could not take earlier.
        if (value(onDisk_, key) != value(ini.values, key))
            unsaved_.remove(key);
        const std::optional<QString> after = unsaved_.contains(key) ? value(unsaved_, key) : value(ini.values, key);
        if (!sameValue(key, before, after))
            changedKeys << key;
    }
    onDisk_ = ini.values;
    std::sort(changedKeys.begin(), changedKeys.end());
    return changedKeys;
}

void IniSettingsStore::reload(bool onlyIfReplaced)
{
    const Stamp now = stampOf(path_);
    watch();
    if (onlyIfReplaced && now == stamp_)
        return; // another file in the folder changed
    stamp_ = now;
    const QStringList keys = adopt(readIni(path_));
    for (const QString &key : keys)
        emit changed(key);
}

void IniSettingsStore::watch()
{
    const QString target = resolveLinks(path_);
    QStringList folders{QFileInfo(path_).absolutePath(), QFileInfo(target).absolutePath()};
    folders.removeDuplicates();
    for (const QString &folder : folders)
        if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir())
            watcher_.addPath(folder);
    // A file replaced by a rename is a new file: its watch went with the old one.
    if (!watcher_.files().contains(target) && QFileInfo(target).isFile())
        watcher_.addPath(target);
}

bool IniSettingsStore::moveAside(const QString &target)
{
    QString aside = target + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = target + QStringLiteral(".corrupt.%1").arg(n);
    if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) != 0 && errno != ENOENT) {
        logOnce(QStringLiteral("aside"), QStringLiteral("Cannot move damaged settings file %1 aside: %2")
                                             .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

void IniSettingsStore::store(const QString &key, const QString &text)
{
    // Start from the file as it is now, taking in any edit the watcher has not reported yet.
    IniFile ini = readIni(path_);
    const QStringList outside = adopt(ini);
    unsaved_.insert(key, text); // the value lives in memory until the file has it

    const QString target = resolveLinks(path_);
    if (isReadOnly(target)) {
        logOnce(QStringLiteral("read-only"),
                QStringLiteral("Settings file %1 is read-only; changed settings are kept until the program quits")
                    .arg(path_));
    } else if (!ini.usable() && !moveAside(target)) {
        // never overwrite a file we could not read; the value lives in memory
    } else {
        if (!ini.usable())
            ini = IniFile();
        if (replaceFile(target, patched(ini, key, text))) {
            // The watch followed the replaced file; watch the new one from now on.
            watcher_.removePath(target);
            unsaved_.remove(key);
            onDisk_ = ini.values;
            onDisk_.insert(key, text);
        } else {
            logOnce(QStringLiteral("write"), QStringLiteral("Cannot write settings file %1: %2")
                                                 .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    stamp_ = stampOf(path_);
    watch();
    for (const QString &other : outside)
        if (other != key)
            emit changed(other);
}
