#pragma once

#include <QAccessible>
#include <QString>

class QLabel;
class QWidget;

namespace vyn::app {

// What a screen reader gets from the window beyond what Qt's widgets tell it by themselves.
// Qt reads a plain QWidget or QFrame as a nameless filler; these give such containers the role
// they play, through an accessibility factory installed on first use.

// `widget` (a plain QWidget or QFrame) reads as `role`, named `name` when it is not empty.
void set_accessible_role(QWidget* widget, QAccessible::Role role, const QString& name = {});

// Installs the factory (once); a widget of ours that has an interface of its own needs it.
void install_accessibility();

// The main window as a window, its two regions as groups named after their headings.
void describe_main_window(QWidget* window, QWidget* service_region, QWidget* agent_region);

// Shows `text` in a value label that stands beside its caption: a screen reader reads the two
// together, once ("Agent Service Status: RUNNING"), and hears of each change.
void show_captioned(QLabel* value, const QString& caption, const QString& text);

}  // namespace vyn::app
