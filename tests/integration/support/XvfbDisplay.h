#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// A private Xvfb server on a free display number, stopped when the object goes.
class XvfbDisplay
{
public:
    ~XvfbDisplay();
    bool start(QSize size = QSize(800, 600));
    // ":N"
    QString name() const { return name_; }
    qint64 pid() const { return server_.processId(); }
    // Runs xdotool with these arguments against this display; true when it succeeded.
    bool xdotool(const QStringList &arguments) const;
    // Runs any X client (xmodmap, setxkbmap...) against this display; true when it succeeded.
    bool run(const QString &program, const QStringList &arguments) const;

private:
    QProcess server_;
    QString name_;
};
