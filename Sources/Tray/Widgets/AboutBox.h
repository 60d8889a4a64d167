#pragma once

class QWidget;

// The about box: the program's name and version and the credits line, and a button that shows
// the report of `quillmoth doctor` on this desktop. Not modal.
void showAboutBox(QWidget *parent = nullptr);
