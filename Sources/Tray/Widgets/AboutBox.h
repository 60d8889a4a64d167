#pragma once

class QDialog;

// The about box: the program's name and version and the credits line, and a button that shows
// the report of `quillmoth doctor` on this desktop. Created closed; TrayDialogs opens it.
QDialog *createAboutBox();
