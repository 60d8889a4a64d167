#include "PolkitLidRule.h"

#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

namespace {
// A text as one single-quoted shell word.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}
} // namespace

namespace PolkitLidRule {

QString defaultPath() { return QStringLiteral("/etc/polkit-1/rules.d/50-quillmoth.rules"); }

QString action() { return QStringLiteral("org.freedesktop.login1.inhibit-handle-lid-switch"); }

bool isValidLoginName(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(name);
    if (decoder.hasError() || text.toUtf8() != name)
        return false;
    // Whole code points, so a letter outside the basic plane counts as one letter.
    for (const uint c : text.toUcs4()) {
        if (!(QChar::isLetter(c) || QChar::isNumber(c) || c == u'.' || c == u'_' || c == u'-'))
            return false;
    }
    return true;
}

QString ruleText(const QByteArray &loginName)
{
    return QStringLiteral("polkit.addRule(function (action, subject) {\n"
                          "    if (action.id === \"%1\" && subject.user === \"%2\") {\n"
                          "        return polkit.Result.YES;\n"
                          "    }\n"
                          "});")
        .arg(action(), QString::fromUtf8(loginName));
}

// polkit has no offline syntax checker; the rule's text is fixed apart from the login name,
// which is validated before anything runs. The temporary file's name is one polkit does not
// load, and the rename replaces an older copy in one step.
QString installScript(const QByteArray &loginName, const QString &rulesPath)
{
    const QFileInfo target(rulesPath);
    const QString temporary =
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("set -euo pipefail"),
        QStringLiteral("TMP=\"$(mktemp %1)\"").arg(shellQuoted(temporary)),
        QStringLiteral("trap 'rm -f \"$TMP\"' EXIT"),
        QStringLiteral("printf '%s\\n' ") + shellQuoted(ruleText(loginName)) + QStringLiteral(" > \"$TMP\""),
        QStringLiteral("test -s \"$TMP\""),
        QStringLiteral("chmod 0644 \"$TMP\""),
        QStringLiteral("mv -f \"$TMP\" ") + shellQuoted(target.absoluteFilePath()),
    };
    return lines.join(u'\n');
}

} // namespace PolkitLidRule
