#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

class TestBuses;

// The real program (build/quillmoth) on the test buses, in a scratch home with its own
// config and runtime folders.
class RealProgram
{
public:
    explicit RealProgram(const TestBuses &buses, const QString &display = {});

    // The scratch home; its config folder is "config", its runtime folder "XDG_RUNTIME_DIR".
    QString home() const { return home_.path(); }
    QString settingsPath() const;
    // The program's $XDG_CONFIG_HOME.
    QString configHome() const;
    void writeSettings(const QByteArray &contents) const;
    // Whether the settings file has this exact line.
    bool settingsSay(const QByteArray &line) const;

    // Makes the program's password checks accept `password` for this account, and nothing else
    // (pam_wrapper with pam_matrix, preloaded into the program). False when they are missing.
    bool acceptPassword(const QString &password);

    // The environment start() uses: the test buses, the scratch home, the display.
    QProcessEnvironment environment() const;
    // Starts the program with `env` without waiting for anything but the exec.
    bool launch(const QProcessEnvironment &env);
    // Starts the program and waits until it says it is ready.
    bool start();
    // Sends `signal` and waits; true when the program then exited normally with status 0.
    bool stop(int signal = SIGTERM);
    // Everything it wrote to standard error so far.
    QByteArray errors();
    // The lines of errors() that the QML engine wrote about the views (binding errors, missing
    // types, singletons that would not load): a view test fails on any.
    QByteArrayList qmlWarnings();

    QProcess process;
    // The executable start() runs; build/quillmoth unless a test runs a copy elsewhere.
    QString executable = QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth");
    // Added to (or overriding) the program's environment at start.
    QProcessEnvironment extraEnvironment;

private:
    QTemporaryDir home_;
    const TestBuses &buses_;
    QString display_;
    QByteArray errors_;
};
