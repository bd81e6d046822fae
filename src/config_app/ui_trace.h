#pragma once

class QWidget;

namespace vyn::app {

class ServiceManagement;

// For tests that drive the real program from outside (under Xvfb): prints to standard output
// where each named button and entry sits in the main window, every status word the panel shows,
// the service panel's texts whenever they change, and what each open log window's find bar
// shows (what it seeks, the line of the match, its note).
void trace_ui(QWidget* master, ServiceManagement& panel);

}  // namespace vyn::app
