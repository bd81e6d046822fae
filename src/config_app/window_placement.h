#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace vyn::app {

// The main window's fixed size.
inline constexpr QSize main_window_size{350, 535};

// Top-left corner that centres `window` on `screen`: half the difference in each direction,
// truncated toward zero, so a screen smaller than the window gives a negative position.
QPoint centred_position(QSize screen, QSize window = main_window_size);

// The icon file vyn.ico in the program's folder (links resolved), or empty when it is absent.
QString program_icon_path();

}  // namespace vyn::app
