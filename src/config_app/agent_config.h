#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "config_app/database_test_message.h"
#include "service/database_test.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vyn::service {
class AgentModel;
class Config;
}  // namespace vyn::service

namespace vyn::app {

class MessageBoxes;
class TextValue;

// Runs the database test with the form's values; blocks, so it runs on a worker.
using DatabaseTester =
    std::function<std::optional<DatabaseTestOutcome>(const service::DatabaseTestInput&)>;

// The agent configuration form: the agent's identity and database settings in a grooved frame,
// each edit handed to the model as a pending change, and the database connection test.
class AgentConfig : public QObject {
  Q_OBJECT

 public:
  enum class Echo { normal, masked };

  // Builds the form at the top of `master`'s grid layout.
  AgentConfig(QWidget* master, service::AgentModel& model, service::Config& config,
              MessageBoxes& boxes, DatabaseTester tester = run_form_database_test);
  ~AgentConfig() override;

  // Adds a labelled entry bound to `text_variable` on the next free row of `master`'s grid.
  static QLineEdit* create_input(QWidget* master, const QString& label_text,
                                 TextValue* text_variable, Echo echo = Echo::normal);

  // The observable value of a field (name, id, password, db_host, db_database, db_user,
  // db_password), or null.
  TextValue* value(std::string_view name) const;
  QFrame* frame() const { return frame_; }
  // "Agent ID", where the keyboard starts.
  QLineEdit* first_field() const { return first_field_; }

  // Shows the model's current values in every field (after a save: what the file now holds),
  // recording no change.
  void show_model_values();

 private:
  struct TestChannel;

  void trace_(const QString& var_name);
  void test_db_connection_();
  void finish_test_(std::optional<DatabaseTestOutcome> outcome,
                    const std::vector<std::string>& secrets);
  // The secret values the test's reason must not show: those of the form and of the file.
  std::vector<std::string> secrets_() const;

  service::AgentModel& model_;
  service::Config& config_;
  MessageBoxes& boxes_;
  DatabaseTester tester_;
  std::vector<TextValue*> values_;
  QFrame* frame_ = nullptr;
  QPushButton* test_button_ = nullptr;
  QLineEdit* first_field_ = nullptr;
  // Where the keyboard was when the test began; it goes back there when the test ends.
  QPointer<QWidget> focus_before_test_;
  QPointer<QWidget> focus_parked_;  // where Qt put it meanwhile
  bool showing_model_values_ = false;
  std::shared_ptr<TestChannel> channel_;
};

}  // namespace vyn::app
