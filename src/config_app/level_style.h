#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "logs/log_level.h"

namespace vyn::app {

// The colour a level's lines are drawn in: the palette's text colour for INFO and lines without
// a level, its placeholder colour for DEBUG, and for WARNING and graver a red or amber made as
// light or as dark as it must be to stand out from the palette's base as plain text does (more
// in a high-contrast palette), so that it reads on light, dark and high-contrast themes alike.
QColor level_colour(logs::Level level, const QPalette& palette);

// The mark in the margin beside a record's first line ("E" for ERROR), so that a level never
// shows by colour alone; empty for INFO and lines without a level.
QString level_mark(logs::Level level);

// The contrast ratio of two colours (1 to 21), as accessibility guidelines measure it.
double contrast_ratio(const QColor& a, const QColor& b);

}  // namespace vyn::app
