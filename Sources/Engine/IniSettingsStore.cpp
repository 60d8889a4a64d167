/*
 * Keeps settings as a key-to-text map read once from an INI file at construction; only [General]
 * is parsed, while other sections are kept as raw bytes and written back after it. Each `store`
 * updates memory, then `serialize` rebuilds the whole file in first-seen key order and `writeFile`
 * replaces it through a synced temporary file and a rename. A file that fails to open or parse
 * sets `damaged_`, and the next `store` first renames it aside; while that rename fails, values
 * live only in memory.
 */
#include "IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Escaping keeps every value on one line, and escaping quotes stops a value such as "a" from being
// read back as a quoted a.
QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '"': out += QStringLiteral("\\\""); break;
        default: out += c;
        }
    }
    // Quote text whose outer white space would otherwise be lost when read back.
    if (!out.isEmpty() && (out.front().isSpace() || out.back().isSpace()))
        out = u'"' + out + u'"';
    return out;
}

QString unescape(QString text)
{
    // Strips one pair of outer quotes, which `escape` adds around values with white space at
    // either end.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.mid(1, text.size() - 2);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        switch (n.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case '\\': out += u'\\'; break;
        case '"': out += u'"'; break;
        default: out += u'\\'; out += n; // unknown escapes are kept as written
        }
    }
    return out;
}

bool syncFolder(const QString &folder)
{
    // `O_DIRECTORY` makes the open fail unless the path is a folder; syncing the folder makes the
    // new directory entry left by the rename durable.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString path, QObject *parent)
    : SettingsStore(parent), path_(std::move(path))
{
    load();
}

QString IniSettingsStore::defaultPath()
{
    // An empty or relative `XDG_CONFIG_HOME` is ignored, as the XDG base directory rules require.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/com.tarnwick.quillmoth.conf");
}

void IniSettingsStore::load()
{
    QFile file(path_);
    // A missing file is not damage: the store starts empty and the first write creates it.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        damaged_ = true;
        logOnce(QStringLiteral("file"), QStringLiteral("Settings file %1 cannot be read (%2); using defaults")
                                            .arg(path_, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A parse failure throws away everything read so far, so keys from a half-read file never mix
    // with defaults.
    auto fail = [&](const QString &why) {
        damaged_ = true;
        order_.clear();
        values_.clear();
        otherSections_.clear();
        logOnce(QStringLiteral("file"),
                QStringLiteral("Settings file %1 cannot be parsed (%2); using defaults. It will be kept as %1.corrupt")
                    .arg(path_, why));
    };

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The decoder flags invalid UTF-8; a NUL byte is valid UTF-8 but is refused as well.
    if (decoder.hasError() || bytes.contains('\0'))
        return fail(QStringLiteral("not UTF-8 text"));

    bool inGeneral = true; // keys before any section header belong to [General]
    // Splitting on '\n' alone leaves a '\r' at each line end, which `trimmed` removes for parsing.
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString raw = lines.at(n);
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(QStringLiteral("line %1").arg(n + 1));
            // A header such as "[ General ]" still counts as [General]; any other name switches to
            // copying lines.
            inGeneral = line.mid(1, line.size() - 2).trimmed() == u"General";
            if (!inGeneral)
                otherSections_ += raw.toUtf8() + '\n';
            continue;
        }
        if (!inGeneral) {
            // Blank lines in other sections are dropped, while the remaining lines keep their
            // original spacing.
            if (!line.isEmpty())
                otherSections_ += raw.toUtf8() + '\n';
            continue;
        }
        // Comments in [General] are skipped rather than kept, so the next write drops them.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // -1 means no '=' and 0 means an empty key ("=x"); either refuses the whole file.
        if (eq <= 0)
            return fail(QStringLiteral("line %1").arg(n + 1));
        const QString key = line.left(eq).trimmed();
        // A repeated key keeps its first position in `order_` but takes its last value.
        if (!values_.contains(key))
            order_ << key;
        values_.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
}

std::optional<QString> IniSettingsStore::stored(const QString &key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray IniSettingsStore::serialize() const
{
    // The [General] header is written even when there are no keys.
    QString out = QStringLiteral("[General]\n");
    for (const QString &key : order_)
        out += key + u'=' + escape(values_.value(key)) + u'\n';
    QByteArray bytes = out.toUtf8();
    // A blank line separates [General] from the copied sections.
    if (!otherSections_.isEmpty())
        bytes += '\n' + otherSections_;
    return bytes;
}

bool IniSettingsStore::moveAside()
{
    QString target = path_ + QStringLiteral(".corrupt");
    // Takes the first free name: ".corrupt", then ".corrupt.2", ".corrupt.3" and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path_ + QStringLiteral(".corrupt.%1").arg(n);
    // ENOENT counts as success because the damaged file is already gone.
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0
        && errno != ENOENT) {
        logOnce(QStringLiteral("aside"), QStringLiteral("Cannot move damaged settings file %1 aside: %2")
                                             .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

bool IniSettingsStore::writeFile(const QByteArray &contents)
{
    const QString folder = QFileInfo(path_).absolutePath();
    QDir().mkpath(folder);
    // The temporary file sits next to the target, so the rename stays within one file system and
    // replaces the file in a single step; `mkostemp` fills in the XXXXXX.
    QByteArray tmpl = QFile::encodeName(path_) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // `mkostemp` creates the file with mode 0600; `fchmod` widens it to 0644.
    bool ok = ::fchmod(fd, 0644) == 0;
    for (qsizetype done = 0; ok && done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        // An interrupted write is retried, and a write of 0 bytes counts as failure so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // `close` runs even after an earlier failure, so the descriptor is always released.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.constData(), QFile::encodeName(path_).constData()) == 0;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!ok) {
        ::unlink(tmpl.constData());
        return false;
    }
    // The folder sync's result is ignored because the file's contents were already synced.
    syncFolder(folder);
    return true;
}

void IniSettingsStore::store(const QString &key, const QString &text)
{
    // Memory is updated before any disk work, so `stored` returns the new value even when writing
    // fails.
    if (!values_.contains(key))
        order_ << key;
    values_.insert(key, text);

    if (damaged_) {
        if (!moveAside())
            return; // never overwrite a file we could not read; the value lives in memory
        damaged_ = false;
    }
    if (!writeFile(serialize()))
        logOnce(QStringLiteral("write"), QStringLiteral("Cannot write settings file %1: %2")
                                             .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
}
