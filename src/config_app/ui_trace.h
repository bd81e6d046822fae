#pragma once

class QWidget;

namespace vyn::app {

class ServiceManagement;

// For tests that drive the real program from outside (under Xvfb): prints to standard output
// where each named button and entry sits in the main window, every status word the panel shows,
// and the service panel's texts whenever they change.
void trace_ui(QWidget* master, ServiceManagement& panel);

}  // namespace vyn::app
