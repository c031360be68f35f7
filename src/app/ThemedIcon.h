#pragma once

#include <QIcon>
#include <QString>

// A toolbar and menu icon drawn from an SVG resource for the palette in
// use when it is painted. The drawings carry dark outlines, which vanish on
// a dark window; under a dark palette each shape gets a rim in the
// palette's text colour, so it stands out on either kind of desktop.
QIcon ThemedIcon(const QString& resource);
