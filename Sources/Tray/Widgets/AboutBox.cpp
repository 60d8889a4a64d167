#include "AboutBox.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

void showAboutBox(QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("About Quillmoth"));
    box->setIconPixmap(QIcon::fromTheme(QStringLiteral("com.tarnwick.quillmoth")).pixmap(64));
    box->setText(QStringLiteral("<b>Quillmoth</b><br>Version %1").arg(QCoreApplication::applicationVersion()));
    box->setInformativeText(QStringLiteral("Keeps your Mac awake from the menu bar."));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}
