/*
 * Stores every setting as text and reads it back typed, falling back to the registered default.
 * The SettingsText functions turn values into text and back. The typed getters go through `typed`,
 * which reads the subclass's `stored` text and logs once per key when that text won't parse.
 * Setters turn values into text and pass through `write`, which calls the subclass's `store` and
 * then emits `changed`. `sameValue` lets a subclass decide whether an outside edit changed what a
 * key reads as.
 */
#include "SettingsStore.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcSettings, "com.tarnwick.quillmoth.settings")

namespace SettingsText {

QString fromBool(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString fromInteger(qint64 v) { return QString::number(v); }

QString fromDouble(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Seventeen significant digits let any double read back exactly. For example 3 becomes "3" and
    // then "3.0", while 1e20 becomes "1e+20" and is left as it is.
    QString text = QString::number(v, 'g', 17);
    // Keep a decimal point so the value reads back as a decimal, not an integer.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<bool> toBool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"true")
        return true;
    if (t == u"false")
        return false;
    // Numbers read as booleans the way the platform's stores do: non-zero is true.
    if (auto n = toDouble(t); n && !std::isnan(*n))
        return *n != 0;
    // Reached for text such as "yes", and for "nan", which reads as a number but has no truth
    // value.
    return std::nullopt;
}

std::optional<qint64> toInteger(const QString &text)
{
    bool ok = false;
    // "3.9" fails here and then reads as 3 below, and "-3.9" reads as -3, because the cast
    // truncates toward zero.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    // A decimal reads as its whole part; text and non-finite numbers do not read at all.
    if (auto d = toDouble(text); d && std::isfinite(*d) && std::fabs(*d) < 9.2e18)
        return qint64(*d);
    return std::nullopt;
}

std::optional<double> toDouble(const QString &text)
{
    // The text is trimmed and lowercased first, so " NaN " and "INF" both match.
    const QString t = text.trimmed().toLower();
    if (t == u"nan")
        return std::nan("");
    if (t == u"inf" || t == u"+inf")
        return INFINITY;
    if (t == u"-inf")
        return -INFINITY;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        return v;
    return std::nullopt;
}

} // namespace SettingsText

SettingsStore::SettingsStore(QObject *parent) : QObject(parent) {}

// A key registered again takes the later default.
void SettingsStore::registerDefaults(const QVariantHash &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        defaults_.insert(it.key(), it.value());
}

// The message goes to the LogOnce held in `fallbacks_`.
void SettingsStore::logOnce(const QString &tag, const QString &message) const { fallbacks_.warn(tag, message); }

bool SettingsStore::sameValue(const QString &key, const std::optional<QString> &a,
                              const std::optional<QString> &b) const
{
    // This also catches both texts being absent.
    if (a == b)
        return true;
    const QVariant fallback = defaults_.value(key);
    // Without a registered default the key has no known type: only the texts can tell.
    if (!fallback.isValid())
        return false;
    // Each text is read as the default's type, and unreadable text counts as the default. With a
    // bool default of false, nothing, "false" and "0" all compare equal. With an integer default,
    // "3" equals "3.0".
    switch (fallback.typeId()) {
    case QMetaType::Bool: {
        auto read = [&](const std::optional<QString> &t) {
            const auto v = t ? SettingsText::toBool(*t) : std::nullopt;
            return v ? *v : fallback.toBool();
        };
        return read(a) == read(b);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        auto read = [&](const std::optional<QString> &t) {
            const auto v = t ? SettingsText::toInteger(*t) : std::nullopt;
            return v ? *v : fallback.toLongLong();
        };
        return read(a) == read(b);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        auto read = [&](const std::optional<QString> &t) {
            const auto v = t ? SettingsText::toDouble(*t) : std::nullopt;
            return v ? *v : fallback.toDouble();
        };
        const double x = read(a), y = read(b);
        // NaN never equals itself, so two NaNs are treated as the same value here.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    default:
        // Any other type compares as text, with the default's text standing in for a missing
        // value.
        return a.value_or(fallback.toString()) == b.value_or(fallback.toString());
    }
}

template <typename T>
std::optional<T> SettingsStore::typed(const QString &key) const
{
    const std::optional<QString> text = stored(key);
    // A missing key is not logged; only stored text that cannot be read is.
    if (!text)
        return std::nullopt;
    std::optional<T> value;
    if constexpr (std::is_same_v<T, bool>)
        value = SettingsText::toBool(*text);
    else if constexpr (std::is_same_v<T, qint64>)
        value = SettingsText::toInteger(*text);
    else
        value = SettingsText::toDouble(*text);
    if (!value)
        logOnce(QStringLiteral("type:") + key,
                QStringLiteral("Setting \"%1\" has a value of the wrong type; using its default").arg(key));
    return value;
}

bool SettingsStore::boolForKey(const QString &key) const
{
    if (auto v = typed<bool>(key))
        return *v;
    const QVariant d = defaults_.value(key);
    // A key with no registered default reads as false. The integer and double getters read it as
    // 0.
    return d.isValid() ? d.toBool() : false;
}

qint64 SettingsStore::integerForKey(const QString &key) const
{
    if (auto v = typed<qint64>(key))
        return *v;
    const QVariant d = defaults_.value(key);
    return d.isValid() ? d.toLongLong() : 0;
}

double SettingsStore::doubleForKey(const QString &key) const
{
    if (auto v = typed<double>(key))
        return *v;
    const QVariant d = defaults_.value(key);
    return d.isValid() ? d.toDouble() : 0.0;
}

std::optional<QString> SettingsStore::stringForKey(const QString &key) const
{
    // A stored empty string is returned as it is and does not fall back to the default.
    if (auto text = stored(key))
        return text;
    const QVariant d = defaults_.value(key);
    if (d.isValid())
        return d.toString();
    return std::nullopt;
}

void SettingsStore::write(const QString &key, const QString &text)
{
    // The store happens before the signal, so observers of `changed` already read the new value.
    store(key, text);
    emit changed(key);
}

void SettingsStore::setBool(const QString &key, bool value) { write(key, SettingsText::fromBool(value)); }
void SettingsStore::setInteger(const QString &key, qint64 value) { write(key, SettingsText::fromInteger(value)); }
void SettingsStore::setDouble(const QString &key, double value) { write(key, SettingsText::fromDouble(value)); }
void SettingsStore::setString(const QString &key, const QString &value) { write(key, value); }
