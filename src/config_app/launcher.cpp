#include "config_app/launcher.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "config_app/application.h"
#include "config_app/detached_work.h"
#include "config_app/message_boxes.h"
#include "config_app/save_check.h"
#include "config_app/service_panel.h"
#include "config_app/ui_trace.h"
#include "config_app/window.h"
#include "diagnostics/program_log.h"
#include "diagnostics/version.h"
#include "platform/database_driver.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/single_instance.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/folder_warnings.h"
#include "service/pending_check.h"

namespace vyn::app {
namespace {

const QString title = QString::fromLatin1(launcher_title);

bool printing_boxes() {
  return qEnvironmentVariable("VYN_MESSAGE_BOXES") == QLatin1String("print");
}

std::unique_ptr<MessageBoxes> message_boxes() {
  if (printing_boxes()) return std::make_unique<PrintingMessageBoxes>();
  return std::make_unique<QtMessageBoxes>();
}

// Once the event loop runs, tells a watching test that the main window is up.
void announce_window(QWidget* master) {
  QTimer::singleShot(0, master, [master] {
    std::fprintf(stdout, "window: %s\n", master->windowTitle().toStdString().c_str());
    std::fflush(stdout);
  });
}

}  // namespace

int start_elevated(platform::SingleInstance& instance, const std::vector<std::string>& args,
                   MessageBoxes& boxes, const Relauncher& relaunch) {
  const std::string parameters = platform::build_relaunch_parameters(
      args, QDir::toNativeSeparators(QDir::currentPath()).toStdString());
  instance.release();
  const platform::RelaunchResult result = relaunch(platform::executable_path(), parameters);
  if (result.started) return 0;
  const QString text = QStringLiteral(
      "The configuration manager needs administrator rights and could not be started with them.");
  diagnostics::log_error(text.toStdString() + " " + result.error);
  boxes.error(nullptr, title, text, QString::fromStdString(result.error));
  return 1;
}

QString startup_error_text(const std::string& settings_file, const std::exception& error) {
  std::string reason = error.what();
  // A settings file that cannot be read counts as empty, which then lacks the agent section:
  // say what is really wrong.
  if (!QFileInfo(QString::fromStdString(settings_file)).isReadable()) {
    reason = "the file is missing or cannot be read";
  } else if (const auto* format = dynamic_cast<const service::IniFormatError*>(&error)) {
    const std::string prefix = format->source() + ":";
    if (reason.starts_with(prefix)) reason = "line " + reason.substr(prefix.size());
  } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    reason = "out of memory: the file is too large to read";
  } else if (reason.starts_with(settings_file + ": ")) {
    reason = reason.substr(settings_file.size() + 2);  // the file is named above
  }
  return QStringLiteral("The settings file cannot be used:\n%1\n%2")
      .arg(QString::fromStdString(settings_file), QString::fromStdString(reason));
}

std::optional<QString> unusable_form_value(const service::Config& config) {
  const std::vector<std::string> sections = config.get_agent_sections();
  if (sections.empty()) return std::nullopt;
  std::vector<std::string_view> keys;
  for (const FormField& field : form_fields()) keys.push_back(field.key);
  const auto text = service::unusable_value_text(config, sections.front(), keys);
  if (!text) return std::nullopt;
  return QStringLiteral("The settings file cannot be used:\n%1\n%2")
      .arg(QString::fromStdString(config.get_settings_file()), QString::fromStdString(*text));
}

int launch(int argc, char** argv) {
  // Before any thread starts: it may set the driver's environment.
  platform::prepare_database_driver();
  const std::vector<std::string> args = platform::command_line_arguments(argc, argv);
  QApplication application(argc, argv);
  const std::unique_ptr<MessageBoxes> boxes = message_boxes();
  // Without its own log (no folder, no right to write) the program goes on all the same.
  if (const auto failure =
          diagnostics::open_program_log(service::ConfigLocation::system().data_folder)) {
    std::cerr << "config_manager: no log: " << *failure << "\n";
  }
  diagnostics::log_info(std::string("config_manager ") + diagnostics::program_version() +
                        " starts");
  service::log_folder_warnings(service::ConfigLocation::system());

  // Held until the process ends, so the name exists exactly as long as this instance runs.
  platform::SingleInstance instance("vyn_config_manager");
  if (instance.already_running()) {
    const QString text = QStringLiteral("The configuration manager is already running!");
    diagnostics::log_warning(text.toStdString());
    boxes->error(nullptr, title, text);
    return 0;
  }
  if (platform::decide_launch(args, platform::is_user_admin()) ==
      platform::LaunchDecision::relaunch) {
    return start_elevated(instance, args, *boxes);
  }

  const service::ConfigLocation location = service::ConfigLocation::system();
  std::unique_ptr<service::Config> config;
  std::unique_ptr<Application> app;
  try {
    config = std::make_unique<service::Config>(location);
    // A file that exists but cannot be read (a pipe, a device, too large) says why, instead of
    // seeming to lack the agent section.
    config->check_file_was_read();
    app = std::make_unique<Application>(*config, *boxes);
  } catch (const std::exception& error) {
    QString text = startup_error_text(location.settings_file, error);
    if (config) {
      if (const auto value = unusable_form_value(*config)) text = *value;
    }
    diagnostics::log_error(text.toStdString());
    boxes->error(nullptr, title, text);
    return 1;
  }
  if (printing_boxes()) {
    announce_window(app->window().master());
    trace_ui(app->window().master(), *app->window().service_view());
  }
  app->run();
  return end_run(0);
}

}  // namespace vyn::app
