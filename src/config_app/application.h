#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "config_app/agent_config.h"
#include "control/service.h"

namespace vyn::service {
class AgentModel;
class Config;
}  // namespace vyn::service

namespace vyn::app {

class MessageBoxes;
class Window;

// Wires the configuration manager together: the model over the first agent section and the
// main window, whose "Save" runs the save procedure here.
class Application {
 public:
  // Throws service::SettingsError when there is no agent section or the form cannot read it.
  // Makes the facade of one of the agent's services, named by its role word.
  using ServiceFactory = std::function<std::unique_ptr<control::Service>(std::string_view role)>;
  static std::unique_ptr<control::Service> system_service(std::string_view role);

  Application(service::Config& config, MessageBoxes& boxes,
              DatabaseTester tester = run_form_database_test,
              const ServiceFactory& make_service = system_service);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Brings the main window to the front once and runs the event loop until it is destroyed.
  int run();

  Window& window() { return *window_; }
  service::AgentModel& model() { return *model_; }

 private:
  std::unique_ptr<service::AgentModel> get_model_();
  void do_save_();

  service::Config& config_;
  // The services outlive the window, whose panel uses them until it goes.
  std::unique_ptr<control::Service> agent_service_;
  std::unique_ptr<control::Service> monitor_service_;
  std::unique_ptr<service::AgentModel> model_;
  std::unique_ptr<Window> window_;
};

}  // namespace vyn::app
