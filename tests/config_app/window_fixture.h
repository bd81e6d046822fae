/*
 * Builds the real config application for each test on a settings file of its own, in a temporary
 * folder. SetUp writes the sample file; start() then builds a Config over it and the Application
 * over that config, the scripted message boxes, a database tester and the service factory, and
 * shows the window. The helpers find widgets by object name, copy the model's pending changes and
 * read the file back as text. start() must run before master(), entry(), button() or changes(),
 * since each goes through app_.
 */
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config_app/application.h"
#include "config_app/window.h"
#include "control/service.h"
#include "scripted_boxes.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "support/fake_service_manager_api.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vyn::test {

// Written with CRLF breaks, which the save tests look for in the rewritten file; the dbStore
// values are the ones those tests edit or check.
inline constexpr const char* sample_settings =
    "[DEFAULT]\r\n"
    "status_port = 9854\r\n"
    "\r\n"
    "[server]\r\n"
    "host = agent.vynmark.com\r\n"
    "\r\n"
    "[dbStore]\r\n"
    "id = 42\r\n"
    "password = agent-key\r\n"
    "db_host = sql01\r\n"
    "db_database = Retail\r\n"
    "db_user = vyn_agent\r\n"
    "db_password = db-secret\r\n"
    "\r\n";

using Changes = std::vector<std::pair<std::string, std::string>>;

// The real application on a settings file of its own, with scripted message boxes.
class WindowFixture : public testing::Test {
 protected:
  void SetUp() override { settings_file_ = dir_.write("config.ini", sample_settings); }

  // By default, every database test returns an empty optional.
  void start(app::DatabaseTester tester = [](const service::DatabaseTestInput&) {
    return std::optional<service::DatabaseTestResult>();
  }) {
    // config_ is replaced before app_, so a test calling start() a second time must reset app_
    // first.
    config_ = std::make_unique<service::Config>(service::ConfigLocation::for_file(settings_file_));
    app_ = std::make_unique<app::Application>(*config_, boxes_, std::move(tester), make_service_);
    master()->show();
  }

  QWidget* master() { return app_->window().master(); }
  QLineEdit* entry(const char* name) {
    auto* found = master()->findChild<QLineEdit*>(QString::fromLatin1(name));
    // A missing widget is a non-fatal failure, and null is returned to the caller.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QPushButton* button(const char* name) {
    auto* found = master()->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  Changes changes() {
    const auto& pending = app_->model().get_changes();
    // Copies the pending changes, in their order, into pairs that tests compare with a braced
    // list.
    return {pending.begin(), pending.end()};
  }
  std::string settings_text() const { return dir_.read("config.ini"); }

  TempDir dir_;
  std::string settings_file_;
  // The services the application controls; by default none is installed.
  app::Application::ServiceFactory make_service_ = [](std::string_view role) {
    // Each role gets a Service over a FakeServiceManagerApi of its own.
    return std::make_unique<control::Service>(role, std::make_shared<FakeServiceManagerApi>());
  };
  ScriptedBoxes boxes_;
  std::unique_ptr<service::Config> config_;
  // Declared last, so it is destroyed first: the application goes before the config, the boxes and
  // the folder it uses.
  std::unique_ptr<app::Application> app_;
};

}  // namespace vyn::test
