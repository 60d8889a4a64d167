#pragma once

#include <QObject>

// Holds back keyboard shortcuts inside the program while the screen is locked. The cover's grab
// already keeps every key from the desktop and the window manager; what reaches the program is
// filtered here so that only typing and the field's editing keys get through: Ctrl+A, C, X, V,
// Z, Left, Right and Backspace pass, any other Ctrl combination, anything with Super and the
// function keys F1 to F20 are dropped.
class ShortcutBlocker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShortcutBlocker() override;

    // Whether a key event with Qt key code `key` and these modifiers may pass.
    static bool allows(int key, Qt::KeyboardModifiers modifiers);

    // Filters every key and shortcut event of the application until stop(). Idempotent.
    void start();
    void stop();
    bool isActive() const { return active_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool active_ = false;
};
