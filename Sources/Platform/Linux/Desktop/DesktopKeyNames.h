#pragma once

#include <QTranslator>

// The name of the logo key as the desktop writes it: Qt calls it "Meta", which is what KDE
// Plasma shows; other desktops (GNOME, Xfce, Cinnamon, MATE) call it "Super". Installed on the
// application, it renames the key in every shortcut hint written with QKeySequence::NativeText.
class DesktopKeyNames : public QTranslator
{
    Q_OBJECT

public:
    // `desktop` is XDG_CURRENT_DESKTOP (colon-separated names).
    explicit DesktopKeyNames(const QString &desktop, QObject *parent = nullptr);

    static QString logoKeyName(const QString &desktop);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    QString logoKey_;
};
