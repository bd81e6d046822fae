/*
 * Builds the two service facades through the given factory, then a model over the first agent
 * section, then the main window, whose save callback runs do_save_. The window is made in the
 * constructor body, so the services and the model it takes references to already exist. run shows
 * the window and briefly forces it to the top. It then starts following the services and runs Qt's
 * event loop, which quits when the window's master widget is destroyed.
 */
#include "config_app/application.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "config_app/save_check.h"
#include "config_app/service_panel.h"
#include "config_app/window.h"
#include "control/service.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/save_log.h"

namespace vyn::app {

std::unique_ptr<control::Service> Application::system_service(std::string_view role) {
  return std::make_unique<control::Service>(role);
}

Application::Application(service::Config& config, MessageBoxes& boxes, DatabaseTester tester,
                         const ServiceFactory& make_service)
    : config_(config),
      agent_service_(make_service("agent")),
      monitor_service_(make_service("monitor")),
      model_(get_model_()) {
  window_ = std::make_unique<Window>([this] { do_save_(); }, *agent_service_, *monitor_service_,
                                     *model_, config_, boxes, std::move(tester));
}

Application::~Application() = default;

std::unique_ptr<service::AgentModel> Application::get_model_() {
  const std::vector<std::string> sections = config_.get_agent_sections();
  // The constructor fails here with SettingsError, before any window is built, when no agent
  // section exists.
  if (sections.empty()) {
    throw service::SettingsError("no agent section (a section whose name begins with \"db\")");
  }
  return std::make_unique<service::AgentModel>(config_, sections.front());
}

void Application::do_save_() {
  // What `vynconfig set` refuses is refused here too, before anything is written.
  check_before_save(config_, *model_);
  service::save_changes_logged(config_, *model_);
}

int Application::run() {
  QWidget* master = window_->master();
  // With no master widget there is nothing to show: status 0 and no event loop.
  if (!master) return 0;
  QObject::connect(master, &QObject::destroyed, qApp, &QCoreApplication::quit);
  master->show();
  // Above every other window for a moment: the window comes to the front once and afterwards
  // stacks like any other.
  if (QWindow* handle = master->windowHandle()) {
    const Qt::WindowFlags flags = handle->flags();
    handle->setFlags(flags | Qt::WindowStaysOnTopHint);
    handle->setFlags(flags);
  }
  master->raise();
  master->activateWindow();
  window_->service_view()->follow_services();
  return QApplication::exec();
}

}  // namespace vyn::app
