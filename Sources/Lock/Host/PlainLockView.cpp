/*
 * Builds the lock view as a widget window: a black background and, only when it shows the prompt,
 * a centred hint over a password field. Return hands the field's text to the ScreenLock; the
 * lock's checking and failed-attempt signals drive refreshHint, which disables the field while a
 * check runs and picks the hint. wrong_ is set by a failed attempt and cleared by typing or
 * submitting.
 */
#include "PlainLockView.h"

#include "Lock/ScreenLock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

PlainLockView::PlainLockView(ScreenLock &lock, bool showsPrompt) : lock_(&lock)
{
    widget_.setWindowFlags(Qt::FramelessWindowHint);
    widget_.setWindowTitle(QStringLiteral("Quillmoth Lock"));
    widget_.setAutoFillBackground(true);
    QPalette palette = widget_.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget_.setPalette(palette);
    // Without the prompt, hint_ and field_ stay null, and submit and refreshHint test for that
    // before touching them.
    if (!showsPrompt)
        return;

    auto *layout = new QVBoxLayout(&widget_);
    layout->addStretch();
    hint_ = new QLabel(&widget_);
    hint_->setAlignment(Qt::AlignCenter);
    field_ = new QLineEdit(&widget_);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QCoreApplication::translate("LockViewModel", "Enter Password"));
    field_->setAccessibleName(QCoreApplication::translate("LockViewModel", "Password"));
    field_->setFixedWidth(260);
    layout->addWidget(hint_, 0, Qt::AlignHCenter);
    layout->addWidget(field_, 0, Qt::AlignHCenter);
    layout->addStretch();
    // field_ is the context of these connections, so they end when the field is destroyed.
    QObject::connect(field_, &QLineEdit::returnPressed, field_, [this] { submit(); });
    QObject::connect(field_, &QLineEdit::textEdited, field_, [this] {
        wrong_ = false;
        refreshHint();
    });
    QObject::connect(&lock, &ScreenLock::isCheckingChanged, field_, [this] { refreshHint(); });
    // A wrong password shows at once, during its delay too.
    QObject::connect(&lock, &ScreenLock::failedAttemptsChanged, field_, [this] {
        // lock_ is a QPointer: once the ScreenLock is gone this reads as no wrong password.
        wrong_ = lock_ && lock_->failedAttempts() > 0;
        refreshHint();
    });
    refreshHint();
    field_->setFocus();
}

PlainLockView::~PlainLockView() = default;

QWindow *PlainLockView::window()
{
    widget_.winId(); // the native window exists from here on, so it can be placed before show
    return widget_.windowHandle();
}

void PlainLockView::showAt(const QRect &frame)
{
    widget_.setGeometry(frame);
    widget_.show();
}

void PlainLockView::submit()
{
    if (!lock_ || !field_)
        return;
    const QString password = field_->text();
    // The field is emptied before the attempt, so the password does not stay in it during the
    // check.
    field_->clear();
    wrong_ = false;
    lock_->attempt(password);
    refreshHint();
}

void PlainLockView::refreshHint()
{
    if (!hint_ || !lock_)
        return;
    const bool checking = lock_->isChecking();
    field_->setEnabled(!checking);
    if (!checking)
        field_->setFocus();
    // Example: a third failure while its check still runs (failedAttempts 3, checking true) asks
    // the user to wait; the first or second failure shows only "Wrong password".
    if (wrong_ && checking && lock_->failedAttempts() > 2)
        hint_->setText(QCoreApplication::translate("LockViewModel", "Wrong password. Wait a moment"));
    else if (wrong_)
        hint_->setText(QCoreApplication::translate("LockViewModel", "Wrong password"));
    else
        hint_->setText(QCoreApplication::translate("LockViewModel", "Enter your password to unlock"));
}
