#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

// Pictures of a test display, taken once what they show has stopped changing. The views fade,
// cross-fade and blur their pictures in over a few hundred milliseconds; a picture taken after a
// fixed pause catches them half-way on a busy machine, and one taken after a long pause wastes
// the time on a quiet one.

// `area` of the screen (all of it when empty) once it has shown the same pixels for `stillMs`.
// After `timeoutMs` of change (something that never stops moving) the latest picture, with a
// warning. A null image when the display cannot be read.
QImage settledScreen(const QString &display, const QRect &area = {}, int stillMs = 300, int timeoutMs = 5000);

// Saves `image` as build/screenshots/<name>.png (for the README); false when it could not.
bool saveScreenshot(const QImage &image, const QString &name);

// settledScreen() of `area`, saved under `name`.
QImage screenshot(const QString &display, const QString &name, const QRect &area = {});

// The settled screen (or `area` of it) once `shows` holds for it, saved under `name`: for
// pictures whose content arrives late (a desktop picture after its blur). A null image when it
// did not within `timeoutMs`.
QImage screenshotShowing(const QString &display, const QString &name, const std::function<bool(const QImage &)> &shows,
                         const QRect &area = {}, int timeoutMs = 15000);
