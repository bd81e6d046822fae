#include "config_app/agent_config.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <exception>
#include <mutex>
#include <utility>

#include "config_app/detached_work.h"
#include "config_app/grid.h"
#include "config_app/keyboard.h"
#include "config_app/message_boxes.h"
#include "config_app/text_value.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/conversion.h"
#include "service/secrets.h"

namespace vyn::app {
namespace {

const QString database_title = QStringLiteral("Database Connection");

// Masked entries show one asterisk per character, whatever the platform's style would use.
class AsteriskPasswordStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* return_data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;  // never show the last typed character
    return QProxyStyle::styleHint(hint, option, widget, return_data);
  }
};

QStyle* asterisk_password_style() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new AsteriskPasswordStyle;
    style->setParent(QCoreApplication::instance());  // lives as long as the application
  }
  return style;
}

std::string text_of(const TextValue* value) { return value->text().toStdString(); }

QString text(const std::string& value) { return QString::fromStdString(value); }

// The fields and how each reads the model, in the form's order.
using Getter = QString (*)(const service::AgentModel&);
constexpr std::pair<const char*, Getter> fields[] = {
    {"name", [](const service::AgentModel& model) { return text(model.get_name()); }},
    {"id", [](const service::AgentModel& model) { return QString::number(model.get_id()); }},
    {"password", [](const service::AgentModel& model) { return text(model.get_password()); }},
    {"db_host", [](const service::AgentModel& model) { return text(model.get_db_host()); }},
    {"db_database", [](const service::AgentModel& model) { return text(model.get_db_database()); }},
    {"db_user", [](const service::AgentModel& model) { return text(model.get_db_user()); }},
    {"db_password", [](const service::AgentModel& model) { return text(model.get_db_password()); }},
};

}  // namespace

// Hands the result of a test back to the form, unless the form is gone by then.
struct AgentConfig::TestChannel {
  std::mutex mutex;
  AgentConfig* receiver = nullptr;
};

AgentConfig::AgentConfig(QWidget* master, service::AgentModel& model, service::Config& config,
                         MessageBoxes& boxes, DatabaseTester tester)
    : QObject(master),
      model_(model),
      config_(config),
      boxes_(boxes),
      tester_(std::move(tester)),
      channel_(std::make_shared<TestChannel>()) {
  channel_->receiver = this;

  // Seeded first, watched afterwards: building the form records no change.
  for (const auto& [name, get] : fields) {
    values_.push_back(new TextValue(QString::fromLatin1(name), get(model), this));
  }
  for (TextValue* value : values_) {
    connect(value, &TextValue::written, this, [this](const QString& name) { trace_(name); });
  }

  frame_ = new QFrame(master);
  frame_->setObjectName(QStringLiteral("agent_form"));
  frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);  // a groove one pixel wide
  frame_->setLineWidth(1);
  QGridLayout* grid = grid_of(frame_);
  grid->setContentsMargins(0, 0, 0, 2 * 3);  // ipady 3; rows sit at the top

  auto* spacer = new QFrame(frame_);
  spacer->setFixedSize(0, 5);
  place(frame_, spacer, Cell{.row = 0, .column = 0});

  // The two keys, and any other field whose value the settings' rule calls secret (one made
  // with %(db_password)s, say), show as asterisks.
  const auto echo = [&model](const char* field) {
    return model.is_secret(field) ? Echo::masked : Echo::normal;
  };
  // Each label's mnemonic (Alt with the underlined letter) goes to its entry.
  first_field_ = create_input(frame_, QStringLiteral("Agent &ID"), value("id"), echo("id"));
  create_input(frame_, QStringLiteral("Agent &Key"), value("password"), echo("password"));
  create_input(frame_, QStringLiteral("Database &Host"), value("db_host"), echo("db_host"));
  create_input(frame_, QStringLiteral("Database &Name"), value("db_database"), echo("db_database"));
  create_input(frame_, QStringLiteral("Database &User"), value("db_user"), echo("db_user"));
  create_input(frame_, QStringLiteral("Database &Password"), value("db_password"),
               echo("db_password"));

  test_button_ = new QPushButton(QStringLiteral("&Test Database Connection"), frame_);
  test_button_->setObjectName(QStringLiteral("test_database_connection"));
  connect(test_button_, &QPushButton::clicked, this, [this] { test_db_connection_(); });
  place(frame_, test_button_, Cell{.column = 2, .sticky = Sticky::sw});

  place(master, frame_, Cell{.sticky = Sticky::nsew});
  share_spare_width_equally(grid, 1);
  keep_spare_space_empty(grid);
}

AgentConfig::~AgentConfig() {
  const std::lock_guard<std::mutex> lock(channel_->mutex);
  channel_->receiver = nullptr;
}

QLineEdit* AgentConfig::create_input(QWidget* master, const QString& label_text,
                                     TextValue* text_variable, Echo echo) {
  auto* label = new QLabel(label_text, master);
  label->setContentsMargins(6, 0, 4, 0);  // padx (6, 4)
  const int row = place(master, label, Cell{.column = 1, .sticky = Sticky::e});

  auto* entry = new QLineEdit(text_variable->text(), master);
  entry->setObjectName(text_variable->name());
  if (echo == Echo::masked) {
    entry->setEchoMode(QLineEdit::Password);
    entry->setStyle(asterisk_password_style());
  }
  place(master, entry, Cell{.row = row, .column = 2, .sticky = Sticky::w});
  label->setBuddy(entry);  // screen readers name the entry after its label
  grid_of(master)->setRowMinimumHeight(row, entry->sizeHint().height() + 2 * 2);  // pady 2

  // Bound both ways; the entry already shows the value, so binding writes nothing.
  connect(entry, &QLineEdit::textChanged, text_variable, &TextValue::set);
  connect(text_variable, &TextValue::written, entry, [entry](const QString&, const QString& text) {
    if (entry->text() != text) entry->setText(text);
  });
  return entry;
}

TextValue* AgentConfig::value(std::string_view name) const {
  for (TextValue* value : values_) {
    if (value->name() == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) {
      return value;
    }
  }
  return nullptr;
}

void AgentConfig::show_model_values() {
  showing_model_values_ = true;
  for (const auto& [name, get] : fields) {
    try {
      value(name)->set(get(model_));
    } catch (const std::exception&) {
      // A value that no longer reads (another program wrote it) stays as the field shows it.
    }
  }
  showing_model_values_ = false;
}

void AgentConfig::trace_(const QString& var_name) {
  if (showing_model_values_) return;
  model_.set(var_name.toStdString(), text_of(value(var_name.toStdString())));
}

void AgentConfig::test_db_connection_() {
  service::DatabaseTestInput input{
      .agent_id = text_of(value("id")),
      .name = text_of(value("name")),
      .host = text_of(value("db_host")),
      .user = text_of(value("db_user")),
      .password = text_of(value("db_password")),
      .database = text_of(value("db_database")),
  };
  // Not a whole number: nothing is attempted, and the box says which field is wrong.
  if (!service::parse_whole_number(input.agent_id)) {
    boxes_.error(frame_->window(), database_title, agent_id_not_a_number_text());
    return;
  }

  // The button says that it is busy and takes no second click; the rest of the window stays
  // usable. The focus, which a disabled button loses, comes back when the test ends.
  focus_before_test_ = QApplication::focusWidget();
  test_button_->setMinimumWidth(test_button_->width());  // the shorter text keeps the width
  test_button_->setText(QStringLiteral("Testing..."));
  test_button_->setEnabled(false);
  focus_parked_ = QApplication::focusWidget();
  frame_->window()->setCursor(Qt::BusyCursor);
  // Detached: "Exit" during a test must not wait for the driver's login timeout.
  run_detached(
      [channel = channel_, tester = tester_, input = std::move(input), secrets = secrets_()] {
        std::optional<DatabaseTestOutcome> outcome;
        try {
          outcome = tester(input);
        } catch (const std::exception& error) {
          outcome.emplace(service::DatabaseTestResult::unable_to_connect, error.what());
        } catch (...) {
          outcome.emplace(service::DatabaseTestResult::unable_to_connect);
        }
        const std::lock_guard<std::mutex> lock(channel->mutex);
        if (AgentConfig* receiver = channel->receiver) {
          // Queued to the form's thread; dropped with the form if it goes first.
          QMetaObject::invokeMethod(
              receiver, [receiver, outcome, secrets] { receiver->finish_test_(outcome, secrets); },
              Qt::QueuedConnection);
        }
      });
}

std::vector<std::string> AgentConfig::secrets_() const {
  std::vector<std::string> secrets;
  {
    const std::lock_guard lock(config_.document_lock());
    secrets = service::SecretValues(config_.get_config_parser()).texts();
  }
  // What the form holds now, saved or not: the two keys and any field the model calls secret.
  for (const auto& [name, get] : fields) {
    const std::string field = name;
    if (field == "password" || field == "db_password" || model_.is_secret(field)) {
      secrets.push_back(text_of(value(field)));
    }
  }
  return secrets;
}

void AgentConfig::finish_test_(std::optional<DatabaseTestOutcome> outcome,
                               const std::vector<std::string>& secrets) {
  test_button_->setText(QStringLiteral("&Test Database Connection"));
  test_button_->setMinimumWidth(0);
  test_button_->setEnabled(true);
  frame_->window()->unsetCursor();
  return_focus(focus_before_test_, focus_parked_);
  // Every outcome ends with a box; no outcome at all means the tester found no whole number.
  if (!outcome) {
    boxes_.error(frame_->window(), database_title, agent_id_not_a_number_text());
    return;
  }
  const DatabaseTestMessage message = database_test_message(*outcome, secrets);
  if (message.connected) {
    boxes_.information(frame_->window(), database_title, message.text);
  } else {
    boxes_.error(frame_->window(), database_title, message.text, message.details);
  }
}

}  // namespace vyn::app
