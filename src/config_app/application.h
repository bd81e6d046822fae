#pragma once

#include <memory>

#include "config_app/agent_config.h"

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
  Application(service::Config& config, MessageBoxes& boxes,
              DatabaseTester tester = service::test_database_connection);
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
  std::unique_ptr<service::AgentModel> model_;
  std::unique_ptr<Window> window_;
};

}  // namespace vyn::app
