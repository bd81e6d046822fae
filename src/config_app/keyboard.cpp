/*
 * Makes Enter click the focused push or tool button of a window, through an event filter on that
 * window, and gives the focus back to a control once it can take it again. The filter relies on Qt
 * passing a key press that the button ignored up through its parents to the window. The filter is
 * a child of the window, so it lives as long as the window does.
 */
#include "config_app/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vyn::app {
namespace {

// Sees the key events that a button of its window left unhandled (Qt hands them to the parents).
class EnterPressesButton final : public QObject {
 public:
  explicit EnterPressesButton(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Any modifier but the keypad one leaves the key alone, so Ctrl+Enter and Shift+Enter do not
    // press buttons.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QWidget* focused = QApplication::focusWidget();
    auto* button = qobject_cast<QAbstractButton*>(focused);
    const bool presses = qobject_cast<QPushButton*>(focused) || qobject_cast<QToolButton*>(focused);
    // A disabled button, or one in another window, is not clicked; returning false lets the key go
    // on as usual.
    if (!presses || !button->isEnabled() || button->window() != window_) return false;
    button->click();
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

void press_buttons_with_enter(QWidget* window) {
  window->installEventFilter(new EnterPressesButton(window));
}

void return_focus(QWidget* control, QWidget* parked) {
  // Does nothing for a control that is missing, disabled or hidden.
  if (!control || !control->isEnabled() || !control->isVisible()) return;
  // If the focus has moved away from `parked`, the user has gone on, and the focus stays where it
  // is.
  if (QApplication::focusWidget() != parked) return;
  control->setFocus(Qt::OtherFocusReason);
}

}  // namespace vyn::app
