#include "AboutBox.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

void showAboutBox(QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QCoreApplication::translate("AboutBox", "About Quillmoth"));
    box->setIconPixmap(QIcon::fromTheme(QStringLiteral("com.tarnwick.quillmoth")).pixmap(64));
    box->setText(QStringLiteral("<b>Quillmoth</b><br>")
                 + QCoreApplication::translate("AboutBox", "Version %1").arg(QCoreApplication::applicationVersion()));
    box->setInformativeText(QCoreApplication::translate("AboutBox", "Keeps the computer awake from the system tray."));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}
