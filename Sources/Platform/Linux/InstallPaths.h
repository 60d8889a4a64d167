#pragma once

#include <QString>

// Where the program finds the helper executables it runs.
namespace InstallPaths {

// The helper `name` for a program whose executable lives in `programFolder`: the installed
// layout's libexec folder (found relative to the program, so a prefix chosen at install time
// still works) when the helper is there, else the same folder as the program (the build tree).
QString helper(const QString &name, const QString &programFolder);

// The same for the running program.
QString helper(const QString &name);

} // namespace InstallPaths
