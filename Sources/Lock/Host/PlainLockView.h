#pragma once

#include "Lock/LockCover.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class ScreenLock;

// A plain lock view for one display: black everywhere, and on the key display a hint and the
// password field. Return submits the password to the screen lock. It stands in for the full
// view when that cannot be loaded, so a lock can always be opened.
class PlainLockView : public LockContentView
{
public:
    PlainLockView(ScreenLock &lock, bool showsPrompt);
    ~PlainLockView() override;

    QWindow *window() override;
    void showAt(const QRect &frame) override;

    QWidget *widget() { return &widget_; }

private:
    void submit();
    void refreshHint();

    QPointer<ScreenLock> lock_;
    QWidget widget_;
    QLabel *hint_ = nullptr;
    QLineEdit *field_ = nullptr;
    bool wrong_ = false;
};
