/*
 * Keeps settings in a QHash so logic tests need no storage; the SettingsStore base reads and
 * writes through the stored and store overrides, and writes counts every store call.
 */
#pragma once

#include "Engine/SettingsStore.h"

// An in-memory settings store for logic tests.
class MemorySettingsStore : public SettingsStore
{
public:
    using SettingsStore::SettingsStore;

    // Goes straight into the hash, past store, so the write count stays unchanged.
    void setRaw(const QString &key, const QString &text) { values_.insert(key, text); }
    bool contains(const QString &key) const { return values_.contains(key); }
    int writes() const { return writes_; }

protected:
    std::optional<QString> stored(const QString &key) const override
    {
        auto it = values_.constFind(key);
        return it == values_.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void store(const QString &key, const QString &text) override
    {
        values_.insert(key, text);
        ++writes_;
    }

private:
    QHash<QString, QString> values_;
    int writes_ = 0;
};
