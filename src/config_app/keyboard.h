#pragma once

class QWidget;

namespace vyn::app {

// Enter (and the keypad's Enter) presses the focused push or tool button of `window`, as Space
// does, on every platform: outside a dialog Qt's buttons leave Enter to their parent.
void press_buttons_with_enter(QWidget* window);

// After a control that had the focus was disabled for a while: gives it the focus again, unless
// the user has moved on from where Qt put the focus meanwhile (`parked`).
void return_focus(QWidget* control, QWidget* parked);

}  // namespace vyn::app
