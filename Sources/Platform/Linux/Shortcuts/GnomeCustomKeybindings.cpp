/*
 * Registers the global shortcuts as GNOME custom keybindings through GSettings. Each key has its
 * own relocatable entry at a fixed path. Registering fills that entry's name, command and binding
 * and adds its path to the media-keys list; unregistering removes the path and resets those
 * fields. Settings objects are opened anew for each call and released by the Unref deleters. Each
 * key's status is held in status_, changed only through setStatus(), and a key absent from the map
 * counts as off.
 */
#include "GnomeCustomKeybindings.h"

#include "Platform/Linux/Shortcuts/ConfigLineHotKeys.h"

#include <QCoreApplication>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace {
constexpr const char *listSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char *entrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char *listKey = "custom-keybindings";

struct Unref
{
    void operator()(GSettings *settings) const { g_object_unref(settings); }
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using Settings = std::unique_ptr<GSettings, Unref>;
using Schema = std::unique_ptr<GSettingsSchema, Unref>;

Schema lookup(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // Looking the schema up first lets a missing schema yield a null pointer, which every caller
    // checks before creating settings.
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

QStringList readList(GSettings *settings)
{
    QStringList list;
    gchar **values = g_settings_get_strv(settings, listKey);
    // The strv is null-terminated; a null array reads as an empty list.
    for (gchar **value = values; value && *value; ++value)
        list << QString::fromUtf8(*value);
    g_strfreev(values);
    return list;
}

void writeList(GSettings *settings, const QStringList &list)
{
    // `bytes` keeps the UTF-8 buffers alive until the set call, and `values` ends with the null
    // that a strv requires.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(list.size()));
    std::vector<const gchar *> values;
    for (const QString &item : list) {
        bytes.push_back(item.toUtf8());
        values.push_back(bytes.back().constData());
    }
    values.push_back(nullptr);
    g_settings_set_strv(settings, listKey, values.data());
}

QString readString(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// Writes only a changed value, so a start with everything in place writes nothing.
void writeString(GSettings *settings, const char *key, const QString &value)
{
    if (readString(settings, key) != value)
        g_settings_set_string(settings, key, value.toUtf8().constData());
}

Settings entrySettings(HotKey key)
{
    Schema schema = lookup(entrySchema);
    if (!schema)
        return nullptr;
    return Settings(
        g_settings_new_full(schema.get(), nullptr, GnomeCustomKeybindings::entryPath(key).toUtf8().constData()));
}

Settings listSettings()
{
    Schema schema = lookup(listSchema);
    // A list schema that lacks the custom-keybindings key counts as unavailable.
    if (!schema || !g_settings_schema_has_key(schema.get(), listKey))
        return nullptr;
    return Settings(g_settings_new_full(schema.get(), nullptr, nullptr));
}

QString binding(HotKey key)
{
    return key == HotKey::lockScreen ? QStringLiteral("<Control><Alt><Super>l")
                                     : QStringLiteral("<Control><Alt><Super>k");
}
} // namespace

GnomeCustomKeybindings::GnomeCustomKeybindings(QString program, QObject *parent)
    : HotKeyRegistering(parent), program_(std::move(program))
{}

GnomeCustomKeybindings::~GnomeCustomKeybindings() = default;

// Both schemas are needed: the list that enables entries and the entry layout itself.
bool GnomeCustomKeybindings::available() { return lookup(entrySchema) && listSettings(); }

QString GnomeCustomKeybindings::entryPath(HotKey key)
{
    // Relocatable GSettings paths must begin and end with a slash.
    return QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/%1/")
        .arg(key == HotKey::lockScreen ? QStringLiteral("quillmoth-lock") : QStringLiteral("quillmoth-toggle"));
}

QString GnomeCustomKeybindings::commandLine(const QString &program, HotKey key)
{
    return ConfigLineHotKeys::commandLine(program, key);
}

bool GnomeCustomKeybindings::registerKey(HotKey key)
{
    Settings list = listSettings();
    Settings entry = entrySettings(key);
    if (!list || !entry) {
        setStatus(key, HotKeyStatus::unavailable);
        return false;
    }
    QStringList paths = readList(list.get());
    const QString path = entryPath(key);
    const QString name = key == HotKey::lockScreen
                             ? QCoreApplication::translate("HotKeys", "Quillmoth: Lock Screen")
                             : QCoreApplication::translate("HotKeys", "Quillmoth: Start or Stop Keeping Awake");
    writeString(entry.get(), "name", name);
    writeString(entry.get(), "command", commandLine(program_, key));
    // A binding the user set for our entry in the desktop's settings stays.
    if (!paths.contains(path) || readString(entry.get(), "binding").isEmpty())
        writeString(entry.get(), "binding", binding(key));
    // The path is added only once, so registering again does not duplicate it.
    if (!paths.contains(path)) {
        paths << path;
        writeList(list.get(), paths);
    }
    setStatus(key, HotKeyStatus::byDesktop);
    return true;
}

void GnomeCustomKeybindings::unregisterKey(HotKey key)
{
    // Only a key this object registered is torn down, so a key that is off or unavailable leaves
    // the desktop's settings untouched.
    if (status(key) != HotKeyStatus::byDesktop)
        return;
    if (Settings list = listSettings()) {
        QStringList paths = readList(list.get());
        // removeAll also drops duplicates; the list is written only when something was removed.
        if (paths.removeAll(entryPath(key)) > 0)
            writeList(list.get(), paths);
    }
    if (Settings entry = entrySettings(key)) {
        // Resetting returns the fields to the schema's defaults rather than leaving empty strings
        // behind.
        for (const char *field : {"name", "command", "binding"})
            g_settings_reset(entry.get(), field);
    }
    setStatus(key, HotKeyStatus::off);
}

HotKeyStatus GnomeCustomKeybindings::status(HotKey key) const { return status_.value(key, HotKeyStatus::off); }

QString GnomeCustomKeybindings::suggestion(HotKey key) const
{
    // Only an unavailable key needs binding by hand, so only then is the command offered.
    return status(key) == HotKeyStatus::unavailable ? commandLine(program_, key) : QString();
}

void GnomeCustomKeybindings::setStatus(HotKey key, HotKeyStatus status)
{
    // statusChanged is emitted only on an actual change.
    if (this->status(key) == status)
        return;
    status_.insert(key, status);
    emit statusChanged();
}
