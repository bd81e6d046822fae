#include "config_app/window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <exception>

#include "config_app/accessibility.h"
#include "config_app/grid.h"
#include "config_app/keyboard.h"
#include "config_app/message_boxes.h"
#include "config_app/service_panel.h"
#include "config_app/window_placement.h"
#include "service/agent_model.h"

namespace vyn::app {
namespace {

// Padding around a region of the main window (padx 10, pady 10), given as the region's own
// margins: the regions draw nothing of their own, so the result looks the same.
constexpr int region_pad = 10;

// Title, system menu, minimise and close; no maximise button, since the size is fixed.
constexpr Qt::WindowFlags main_window_flags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

QWidget* region(QWidget* master, const char* name) {
  auto* frame = new QWidget(master);
  frame->setObjectName(QString::fromLatin1(name));
  grid_of(frame)->setContentsMargins(region_pad, region_pad, region_pad, region_pad);
  return frame;
}

}  // namespace

Window::Window(SaveCallback save_cb, control::Service& agent_service,
               control::Service& monitor_service, service::AgentModel& model,
               service::Config& config, MessageBoxes& boxes, DatabaseTester tester)
    : master_(new QWidget(nullptr, main_window_flags)),
      config_(config),
      save_cb_(std::move(save_cb)),
      model_(model),
      boxes_(boxes) {
  try {
    build_(agent_service, monitor_service, std::move(tester));
  } catch (...) {
    delete master_;  // a window that failed to build never shows
    throw;
  }
}

void Window::build_(control::Service& agent_service, control::Service& monitor_service,
                    DatabaseTester tester) {
  master_->setObjectName(QStringLiteral("main_window"));
  // Destroying the main window ends the program; the title bar's close control asks first.
  master_->setAttribute(Qt::WA_DeleteOnClose);
  master_->installEventFilter(this);
  configure_window_();

  QWidget* server_frame = region(master_, "server_frame");
  auto* heading = new QLabel(QStringLiteral("Service Management"), server_frame);
  heading->setContentsMargins(0, 10, 0, 0);  // pady (10, 0)
  place(server_frame, heading, Cell{.row = 0});
  service_view_ =
      new ServiceManagement(server_frame, agent_service, monitor_service, config_, boxes_);
  place(master_, server_frame, Cell{.row = 0, .sticky = Sticky::nsew});
  grid_of(server_frame)->setColumnStretch(0, 1);
  keep_spare_space_empty(grid_of(server_frame));

  build_agent_(std::move(tester));

  QGridLayout* grid = grid_of(master_);
  // The column takes the whole fixed width, so a column pad of 10 pixels would change nothing.
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(1, 1);

  build_buttons_();
  describe_main_window(master_, server_frame,
                       master_->findChild<QWidget*>(QStringLiteral("agent_frame")));
  press_buttons_with_enter(master_);
  // The first field, not a button: a stray Space must not restart the production agent.
  form_->first_field()->setFocus(Qt::OtherFocusReason);
}

Window::~Window() { delete master_; }

void Window::configure_window_() {
  master_->setFixedSize(main_window_size);  // neither wider nor higher: not resizable
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) master_->move(centred_position(screen->geometry().size()));
  // "Manger" is the title as it stands, spelling included: users, their scripts and the tests find
  // the window by this exact text. Do not correct it.
  master_->setWindowTitle(QStringLiteral("VYN Agent Configuration Manger"));
  if (const QString icon = program_icon_path(); !icon.isEmpty()) {
    master_->setWindowIcon(QIcon(icon));
  }
}

void Window::build_agent_(DatabaseTester tester) {
  QWidget* agent_frame = region(master_, "agent_frame");
  place(agent_frame, new QLabel(QStringLiteral("Agent Configuration"), agent_frame),
        Cell{.row = 0});
  place(master_, agent_frame, Cell{.row = 1, .sticky = Sticky::nsew});
  grid_of(agent_frame)->setColumnStretch(0, 1);

  auto* form_container = new QFrame(agent_frame);
  form_container->setObjectName(QStringLiteral("form_container"));
  form_ = new AgentConfig(form_container, model_, config_, boxes_, std::move(tester));
  place(agent_frame, form_container, Cell{.row = 1, .sticky = Sticky::nsew});
  grid_of(form_container)->setColumnStretch(0, 1);
  keep_spare_space_empty(grid_of(form_container));

  auto* save = new QPushButton(QStringLiteral("&Save"), agent_frame);
  save->setObjectName(QStringLiteral("save"));
  connect(save, &QPushButton::clicked, this, [this] { save_(); });
  // Ctrl+S as in every editor; like the button, it does nothing while a restart runs.
  auto* save_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), master_);
  connect(save_key, &QShortcut::activated, save, [save] {
    if (save->isEnabled()) save->click();
  });
  // No save while a restart runs: the restart would meet settings changed under it.
  connect(service_view_, &ServiceManagement::busy_changed, save,
          [save](bool busy) { save->setEnabled(!busy); });
  // Rows 2 to 9 stay empty and take no height: "Save" stands right below the form.
  place(agent_frame, save, Cell{.row = 10, .sticky = Sticky::se});
  keep_spare_space_empty(grid_of(agent_frame));
}

void Window::build_buttons_() {
  auto* button_frame = new QWidget(master_);
  button_frame->setObjectName(QStringLiteral("button_frame"));
  auto* exit = new QPushButton(QStringLiteral("E&xit"), button_frame);
  exit->setObjectName(QStringLiteral("exit"));
  connect(exit, &QPushButton::clicked, this, [this] { exit_(); });
  place(button_frame, exit, Cell{.row = 0, .sticky = Sticky::se});
  // ipadx 4, ipady 4 enlarge the frame, and its button keeps to the frame's top left: the
  // button stands 8 pixels in from the window's right and bottom edges.
  grid_of(button_frame)->setContentsMargins(0, 0, 2 * 4, 2 * 4);
  place(master_, button_frame, Cell{.row = 2, .sticky = Sticky::se});

  // Shown only while a close waits for a restart to end, at the left of the bottom row.
  auto* note =
      new QLabel(QStringLiteral("Finishing the service restart before closing..."), master_);
  note->setObjectName(QStringLiteral("closing_note"));
  note->setContentsMargins(region_pad, 0, 0, 2 * 4);
  note->hide();
  place(master_, note, Cell{.row = 2, .sticky = Sticky::sw});
  closing_note_ = note;
  connect(service_view_, &ServiceManagement::busy_changed, this, [this](bool busy) {
    if (!busy && closing_after_restart_) master_->close();
  });
}

void Window::save_() {
  try {
    save_cb_();
  } catch (const std::exception& error) {
    boxes_.error(master_, QStringLiteral("Save"), QStringLiteral("Error saving changes."),
                 QString::fromStdString(error.what()));
    return;
  } catch (...) {
    boxes_.error(master_, QStringLiteral("Save"), QStringLiteral("Error saving changes."));
    return;
  }
  // The save may have kept values that another program wrote meanwhile: the form shows the file.
  form_->show_model_values();
  if (!boxes_.question(
          master_, QStringLiteral("Save"),
          QStringLiteral("Changes saved\nWould you like to restart the 'VYN Agent' service?"))) {
    return;
  }
  service_view_->restart_agent_then_monitor();
}

bool Window::may_close_() {
  return model_.get_changes().empty() ||
         boxes_.question(
             master_, QStringLiteral("Exit"),
             QStringLiteral("There are unsaved changes, are you sure you want to exit?"),
             MessageBoxes::Answer::no);  // Enter keeps the edits
}

void Window::exit_() {
  if (!may_close_()) return;
  close_confirmed_ = true;
  master_->close();
}

void Window::close_after_restart_() {
  if (closing_after_restart_) return;
  closing_after_restart_ = true;
  for (auto* child : master_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != closing_note_ && !child->isWindow()) child->setEnabled(false);
  }
  closing_note_->show();
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (watched != master_ || event->type() != QEvent::Close) {
    return QObject::eventFilter(watched, event);
  }
  if (!close_confirmed_) {
    if (!may_close_()) {
      event->ignore();
      return true;
    }
    close_confirmed_ = true;
  }
  // A restart that has begun always finishes: a service it stopped is never left stopped.
  if (service_view_->busy()) {
    close_after_restart_();
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vyn::app
