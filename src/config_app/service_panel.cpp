#include "config_app/service_panel.h"

#include <QFrame>
#include <QGridLayout>

#include "config_app/grid.h"

namespace vyn::app {

ServiceManagement::ServiceManagement(QWidget* master, service::Config& config)
    : QObject(master), config_(config), frame_(new QFrame(master)) {
  frame_->setObjectName(QStringLiteral("service_frame"));
  // A solid border one pixel wide.
  frame_->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame_->setLineWidth(1);
  auto* grid = new QGridLayout(frame_);
  grid->setContentsMargins(1 + 4, 1 + 3, 1 + 4, 1 + 3);  // border + ipadx 4, ipady 3
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  place(master, frame_, Cell{.sticky = Sticky::nsew});
}

void ServiceManagement::restart_agent() { emit restarting(QStringLiteral("agent")); }

void ServiceManagement::restart_monitor() { emit restarting(QStringLiteral("monitor")); }

}  // namespace vyn::app
