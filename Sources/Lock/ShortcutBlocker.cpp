/*
 * Filters key presses, releases, shortcut overrides and shortcuts for the whole application once
 * start() installs it on the application object. allows() judges each event, and a refused one is
 * consumed by returning true, so no widget or shortcut sees it; active_ tracks whether the filter
 * is installed, and the destructor removes it.
 */
#include "ShortcutBlocker.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>

ShortcutBlocker::~ShortcutBlocker() { stop(); }

bool ShortcutBlocker::allows(int key, Qt::KeyboardModifiers modifiers)
{
    // F1 to F20 never pass, with or without modifiers.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return false;
    // Super combinations are the desktop's: never.
    if (modifiers & Qt::MetaModifier)
        return false;
    // Plain typing, Shift and Alt/AltGr pass.
    if (!(modifiers & Qt::ControlModifier))
        return true;
    // With Ctrl only the password field's editing keys.
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
    case Qt::Key_Z:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

void ShortcutBlocker::start()
{
    // Without an application object there is nothing to filter, and active_ stays false.
    if (active_ || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    active_ = true;
}

void ShortcutBlocker::stop()
{
    if (!active_)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    active_ = false;
}

bool ShortcutBlocker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Modifier keys on their own carry nothing to block.
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Meta || key->key() == Qt::Key_Super_L
            || key->key() == Qt::Key_Super_R)
            break;
        // ShortcutOverride is filtered as well, so a refused combination cannot be claimed as a
        // shortcut ahead of its key press.
        if (!allows(key->key(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::Shortcut: {
        // Only the first key of a multi-key sequence is judged.
        const QKeyCombination combination = static_cast<QShortcutEvent *>(event)->key()[0];
        if (!allows(combination.key(), combination.keyboardModifiers()))
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
