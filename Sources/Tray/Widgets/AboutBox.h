#pragma once

class QWidget;

// The about box: the program's name and version and the credits line. Not modal.
void showAboutBox(QWidget *parent = nullptr);
