#pragma once

#include "LogOnce.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// The key-value store behind every setting. Registered defaults are never stored; a stored
// value wins over the default. Writes are visible to every later read at once, and
// `changed` is emitted on the main thread after each write, and after a change made outside
// the program for each key whose value it changed.
//
// Subclasses provide the storage (`stored`, `store`); typing and defaults live here.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit SettingsStore(QObject *parent = nullptr);

    void registerDefaults(const QVariantHash &defaults);

    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    std::optional<QString> stringForKey(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);

signals:
    void changed(const QString &key);

protected:
    // The stored value as text, or nothing when the key has none.
    virtual std::optional<QString> stored(const QString &key) const = 0;
    // Stores the value (already in its text form) durably.
    virtual void store(const QString &key, const QString &text) = 0;

    // Logs `message` the first time `tag` is seen, and never again for this store.
    void logOnce(const QString &tag, const QString &message) const;

    // Whether two stored texts (nothing = not stored) give `key` the same value as read: each
    // is read as the type of the key's registered default, and a missing or unreadable text
    // reads as that default.
    bool sameValue(const QString &key, const std::optional<QString> &a, const std::optional<QString> &b) const;

private:
    template <typename T>
    std::optional<T> typed(const QString &key) const;
    void write(const QString &key, const QString &text);

    QVariantHash defaults_;
    LogOnce fallbacks_{lcSettings};
};

// Text forms of the store's values: true/false, integers, decimals ("nan", "inf" included)
// and text. Shared by every store so they read one another's files alike.
namespace SettingsText {
QString fromBool(bool);
QString fromInteger(qint64);
QString fromDouble(double);
std::optional<bool> toBool(const QString &);
std::optional<qint64> toInteger(const QString &);
std::optional<double> toDouble(const QString &);
} // namespace SettingsText
