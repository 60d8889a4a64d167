#pragma once

#include <QString>

// The executable doubles as a command line for the running program:
//   quillmoth start [DURATION | --until HH:MM] | stop | extend DURATION | status [--json] | lock
//   quillmoth run [--display] -- COMMAND [ARG...]
//   quillmoth --help | --version
// Without arguments it starts the tray program.
namespace CommandLine {

// Whether the arguments ask for a command rather than the tray program.
bool isCommand(int argc, char **argv);

// Runs the command and returns the process's exit status.
int run(int argc, char **argv);

// Reports an argument the tray program does not take, with the usage hint; returns 2.
int refuseArgument(const QString &argument);

} // namespace CommandLine
