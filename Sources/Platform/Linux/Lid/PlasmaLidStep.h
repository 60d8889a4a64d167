#pragma once

#include "DesktopLidRecord.h"
#include "DesktopLidStep.h"
#include "Engine/LogOnce.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QString>

#include <optional>

class KConfigText;

// KDE Plasma's PowerDevil (5.27 and 6): the lid action in its configuration file, edited line
// by line (KConfigText) so that every other line stays as the user had it, then a reload call.
//
// A restore puts the file back byte for byte when nobody touched it since; otherwise only the
// lid keys go back, and the other edits stay.
class PlasmaLidStep : public DesktopLidStep
{
public:
    enum class Version { plasma5, plasma6 };

    static QString fileName(Version version);

    PlasmaLidStep(Version version, DesktopLidCalls &calls, QDBusConnection sessionBus, QString configHome,
                  const DesktopLidRecord &record);

    void apply(Done done) override;
    void restore(const QJsonObject &record, Done done) override;

private:
    // The file's text (empty for an absent Plasma 6 file), or nullopt with `why` when it
    // cannot be used.
    std::optional<QByteArray> readFile(const QString &path, QString *why) const;
    // Sets the lid key to "do nothing" in every group that takes it; what each line was.
    QJsonArray switchLidOff(KConfigText &config, const QByteArray &key) const;
    // Asks PowerDevil to read its settings again.
    void reload(std::function<void(bool ok, const QString &why)> done);
    // Puts the file back; `done` false only when the file could not be written.
    bool restoreFile(const QJsonObject &record, QString *why);

    Version version_;
    DesktopLidCalls &calls_;
    QDBusConnection session_;
    QString configHome_;
    const DesktopLidRecord &record_;
    LogOnce log_;
};
