// The service management panel over scripted services.
#include "config_app/service_panel.h"

#include <gmock/gmock.h>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <future>
#include <mutex>

#include "platform/service_manager_api.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

namespace scm = platform::scm;

// Runs the panel over two scripted service managers, one for the agent and one for the monitor,
// and adds helpers that read labels, wait for a restart to end and collect the words a label
// showed.
class ServicePanelTest : public WindowFixture {
 protected:
  // The base SetUp runs first; then each fake lists one installed service, and make_service_ gives
  // the agent role the agent fake and every other role the monitor fake.
  void SetUp() override {
    WindowFixture::SetUp();
    agent_->services = {{"VYNAgent", "VYN Agent", {}}};
    monitor_->services = {{"VYNMonitor", "VYN Monitor", {}}};
    make_service_ = [this](std::string_view role) {
      return std::make_unique<control::Service>(role, role == "agent" ? agent_ : monitor_);
    };
  }

  // The panel that the application's main window holds.
  app::ServiceManagement* panel() { return app_->window().service_view(); }
  // Finds the label by object name anywhere under the main window and returns what it reads.
  QString label(const char* name) {
    return master()->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  // False if the panel is still busy when wait_until gives up.
  bool finished() {
    return wait_until([this] { return !panel()->busy(); });
  }

  // Every word a label showed, in order, from the start of the watch.
  std::vector<std::string> shown(const QSignalSpy& spy, const char* service) {
    std::vector<std::string> words;
    // Each recorded signal carries the service name first and the shown word second; other
    // services' entries are skipped.
    for (const auto& args : spy) {
      if (args.at(0).toString() == QLatin1String(service)) {
        words.push_back(args.at(1).toString().toStdString());
      }
    }
    return words;
  }

  // Shared so the test can go on scripting a fake after control::Service has taken it.
  std::shared_ptr<FakeServiceManagerApi> agent_ = std::make_shared<FakeServiceManagerApi>();
  std::shared_ptr<FakeServiceManagerApi> monitor_ = std::make_shared<FakeServiceManagerApi>();
};

// Row 0 holds the agent's status, row 2 its buttons, row 3 the monitor's status and row 4 its
// buttons, all in column 1.
TEST_F(ServicePanelTest, GridTextsAndOrder) {
  start();
  auto* frame = master()->findChild<QFrame*>(QStringLiteral("service_frame"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frameShape(), QFrame::Box);
  EXPECT_EQ(frame->lineWidth(), 1);
  auto* grid = qobject_cast<QGridLayout*>(frame->layout());
  const auto cell_text = [&](int row, int column) -> std::string {
    QLayoutItem* item = grid->itemAtPosition(row, column);
    auto* text = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return text ? text->text().toStdString() : "";
  };
  EXPECT_EQ(cell_text(0, 1), "Agent Service Status:");
  EXPECT_EQ(cell_text(3, 1), "Monitor Service Status:");
  // A button row is one widget in column 1 with a grid of its own; its empty cells among columns 0
  // to 2 are skipped.
  const auto buttons_in_row = [&](int row) {
    std::vector<std::string> texts;
    QWidget* holder = grid->itemAtPosition(row, 1)->widget();
    auto* row_grid = qobject_cast<QGridLayout*>(holder->layout());
    for (int column = 0; column < 3; ++column) {
      if (QLayoutItem* item = row_grid->itemAtPosition(0, column)) {
        // As shown: the "&" that marks a mnemonic is not drawn.
        texts.push_back(qobject_cast<QPushButton*>(item->widget())
                            ->text()
                            .remove(QLatin1Char('&'))
                            .toStdString());
      }
    }
    return texts;
  };
  EXPECT_EQ(buttons_in_row(2), (std::vector<std::string>{"View Agent Log", "Start/Restart Agent"}));
  EXPECT_EQ(buttons_in_row(4),
            (std::vector<std::string>{"View Monitor Log", "Start/Restart Monitor"}));
  EXPECT_EQ(label("agent_status"), QStringLiteral("STOPPED"));
}

// With no service installed, a click on the restart button ends without a start request and
// without any box.
TEST_F(ServicePanelTest, ServicesNotInstalledAreLeftAlone) {
  agent_->services.clear();
  monitor_->services.clear();
  start();
  EXPECT_EQ(label("agent_status"), QStringLiteral("Not installed"));
  EXPECT_EQ(label("monitor_status"), QStringLiteral("Not installed"));
  button("restart_agent")->click();
  ASSERT_TRUE(finished());
  EXPECT_EQ(agent_->count("StartService"), 0);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(ServicePanelTest, StoppedServiceIsStartedWithoutAStop) {
  // The states the fake reports to the status queries after StartService, in order.
  agent_->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  start();
  QSignalSpy spy(panel(), &app::ServiceManagement::status_shown);
  button("restart_agent")->click();
  ASSERT_TRUE(finished());
  // No stop request is sent, since the service was not running.
  EXPECT_EQ(agent_->count("ControlService 1"), 0);
  // Each pass shows a state and asks again for the loop's test: the label may lag one state.
  EXPECT_EQ(shown(spy, "agent"), (std::vector<std::string>{"STARTING", "RUNNING"}));
  EXPECT_EQ(label("agent_status"), QStringLiteral("RUNNING"));
}

TEST_F(ServicePanelTest, RunningServicePassesThroughEveryState) {
  agent_->states = {scm::running};
  // Stopping is scripted after ControlService 1, then starting after StartService, so the restart
  // shows all four words.
  agent_->on_request("ControlService 1", {scm::stop_pending, scm::stop_pending, scm::stopped});
  agent_->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  start();
  EXPECT_EQ(label("agent_status"), QStringLiteral("RUNNING"));
  QSignalSpy spy(panel(), &app::ServiceManagement::status_shown);
  button("restart_agent")->click();
  ASSERT_TRUE(finished());
  EXPECT_EQ(shown(spy, "agent"),
            (std::vector<std::string>{"STOPPING", "STOPPED", "STARTING", "RUNNING"}));
  // Every pass refreshes the monitor's label too.
  EXPECT_EQ(shown(spy, "monitor").size(), 4U);
}

TEST_F(ServicePanelTest, StateWithoutAWordKeepsTheLabelAndARefusalIsShown) {
  agent_->states = {scm::running};
  start();
  // The next status read is paused, a state the panel shows no word for, so the label keeps
  // RUNNING.
  agent_->answer({scm::paused});
  // StartService fails with this code; the box must name the service and the code.
  agent_->failures["StartService"] = 1056;
  button("restart_agent")->click();
  ASSERT_TRUE(finished());
  EXPECT_EQ(agent_->count("ControlService 1"), 0);  // not running: started at once
  EXPECT_EQ(label("agent_status"), QStringLiteral("RUNNING"));
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].kind, "error");
  EXPECT_EQ(boxes_.shown()[0].title, "Start/Restart Agent");
  EXPECT_NE(boxes_.shown()[0].text.find("VYNAgent"), std::string::npos);
  EXPECT_NE(boxes_.shown()[0].text.find("1056"), std::string::npos) << boxes_.shown()[0].text;
}

TEST_F(ServicePanelTest, ButtonsAndSaveAreDisabledWhileARestartRuns) {
  // StartService blocks on the fake's side until release is set, which keeps the restart running
  // while the buttons are checked.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A shared_future lets the copyable callback wait, whichever thread makes the call.
  agent_->on_call = [released](const std::string& call) {
    if (call == "StartService") released.wait();
  };
  agent_->on_request("StartService", {scm::running});
  start();
  button("restart_agent")->click();
  // Polled, since the button need not be disabled the moment click returns.
  ASSERT_TRUE(wait_until([this] { return !button("save")->isEnabled(); }));
  EXPECT_FALSE(button("restart_agent")->isEnabled());
  EXPECT_FALSE(button("restart_monitor")->isEnabled());
  button("restart_monitor")->click();  // refused while the agent restarts
  release.set_value();
  ASSERT_TRUE(finished());
  // Save is waited for on its own, because it may come back after busy has cleared.
  ASSERT_TRUE(wait_until([this] { return button("save")->isEnabled(); }));
  EXPECT_TRUE(button("restart_agent")->isEnabled());
  EXPECT_EQ(monitor_->count("StartService"), 0);
}

TEST_F(ServicePanelTest, SaveYesRestartsTheAgentThenTheMonitor) {
  agent_->on_request("StartService", {scm::running});
  monitor_->on_request("StartService", {scm::running});
  start();
  // Answers yes to the question that Save asks.
  boxes_.answer_next(true);
  button("save")->click();
  // The monitor is started only after the agent, so its start is what the test waits for.
  ASSERT_TRUE(wait_until([this] { return monitor_->count("StartService") == 1; }));
  ASSERT_TRUE(finished());
  EXPECT_EQ(agent_->count("StartService"), 1);
  EXPECT_EQ(label("monitor_status"), QStringLiteral("RUNNING"));
}

TEST_F(ServicePanelTest, MonitorIsNotRestartedWhenTheAgentFails) {
  agent_->failures["StartService"] = 1058;
  start();
  boxes_.answer_next(true);
  button("save")->click();
  // Two boxes: the restart question, then the agent's error.
  ASSERT_TRUE(wait_until([this] { return boxes_.shown().size() == 2; }));
  ASSERT_TRUE(finished());
  EXPECT_EQ(monitor_->count("StartService"), 0);
  // Index 1 is the error; index 0 is the question.
  EXPECT_EQ(boxes_.shown()[1].title, "Start/Restart Agent");
}

// A running service that could not be started again is not restarted: it stays running, the
// box is titled as the button and says why, and the monitor is not restarted after it.
TEST_F(ServicePanelTest, ADisabledRunningServiceIsLeftRunningWithTheReason) {
  agent_->states = {scm::running};
  // A disabled start type: the running agent is neither stopped nor restarted, and the error ends
  // the sequence before the monitor.
  agent_->start_value = scm::disabled;
  start();
  boxes_.answer_next(true);
  button("save")->click();
  ASSERT_TRUE(wait_until([this] { return boxes_.shown().size() == 2; }));
  ASSERT_TRUE(finished());
  EXPECT_EQ(agent_->count("ControlService 1"), 0);
  EXPECT_EQ(monitor_->count("StartService"), 0);
  EXPECT_EQ(boxes_.shown()[1].title, "Start/Restart Agent");
  EXPECT_THAT(boxes_.shown()[1].text,
              testing::HasSubstr("the service VYNAgent is disabled (its start type)"));
  EXPECT_EQ(label("agent_status"), QStringLiteral("RUNNING"));
}

// Scripted services that the watch's thread and the test may touch at the same time.
class LockedServiceManagerApi : public FakeServiceManagerApi {
 public:
  // Status reads and new answers share one mutex, so the watch's thread never reads while the test
  // rescripts.
  platform::ServiceStatus query_service_status(platform::ServiceHandle& service) override {
    const std::lock_guard lock(mutex);
    return FakeServiceManagerApi::query_service_status(service);
  }
  void answer_locked(std::vector<std::uint32_t> next) {
    const std::lock_guard lock(mutex);
    answer(std::move(next));
  }
  std::mutex mutex;
};

// Stopped and started from outside, a service's label follows within the watch's interval; a
// word that stays the same is not shown again.
TEST_F(ServicePanelTest, LabelsFollowServicesChangedFromOutside) {
  // Its own locked fake replaces agent_; make_service_ is set again before start() so the panel
  // builds its service from it.
  auto agent = std::make_shared<LockedServiceManagerApi>();
  agent->services = {{"VYNAgent", "VYN Agent", {}}};
  agent->states = {scm::running};
  // Captures by reference; agent lives until the test ends.
  make_service_ = [&](std::string_view role) {
    return std::make_unique<control::Service>(
        role, role == "agent" ? std::shared_ptr<FakeServiceManagerApi>(agent) : monitor_);
  };
  start();
  EXPECT_EQ(label("agent_status"), QStringLiteral("RUNNING"));
  QSignalSpy spy(panel(), &app::ServiceManagement::status_shown);
  // Polls every 20 ms so a change outside shows up quickly.
  panel()->follow_services(std::chrono::milliseconds(20));

  agent->answer_locked({scm::stopped});
  ASSERT_TRUE(wait_until([this] { return label("agent_status") == QLatin1String("STOPPED"); }));
  agent->answer_locked({scm::running});
  ASSERT_TRUE(wait_until([this] { return label("agent_status") == QLatin1String("RUNNING"); }));
  EXPECT_EQ(shown(spy, "agent"), (std::vector<std::string>{"STOPPED", "RUNNING"}));
  // The monitor never changed, so it showed nothing.
  EXPECT_TRUE(shown(spy, "monitor").empty());
}

TEST_F(ServicePanelTest, AStartedServiceThatStopsAgainIsShownAtOnceWithItsExitCode) {
  // Pending twice, then stopped: the start did not hold, and its exit code goes into the box.
  agent_->on_request("StartService", {scm::start_pending, scm::start_pending, scm::stopped});
  agent_->win32_exit_code = scm::error_process_aborted;
  start();
  button("restart_agent")->click();
  ASSERT_TRUE(finished());
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].title, "Start/Restart Agent");
  EXPECT_EQ(boxes_.shown()[0].text,
            "VYNAgent could not be started or restarted:\nthe service VYNAgent has stopped again "
            "after it was started; its exit code is 1067: The process terminated unexpectedly.");
}

TEST_F(ServicePanelTest, AServiceManagerThatCannotBeReadSaysWhyBesideNotInstalled) {
  // Listing the services fails, so both labels read Not installed and the failure goes into the
  // agent's tooltip alone.
  agent_->failures["EnumServicesStatus"] = scm::error_invalid_data;
  start();
  auto* agent = master()->findChild<QLabel*>(QStringLiteral("agent_status"));
  EXPECT_EQ(agent->text(), QStringLiteral("Not installed"));
  EXPECT_EQ(agent->toolTip(),
            QStringLiteral("EnumServicesStatus: The data is invalid. (error 13)"));
  EXPECT_EQ(master()->findChild<QLabel*>(QStringLiteral("monitor_status"))->toolTip(), QString());
}

// Closing the window while "Save" restarts the services: the restart finishes (the agent runs
// again and the monitor is restarted too) while the window shows that it is finishing, and
// only then does the window close.
class CloseDuringRestart : public ServicePanelTest, public testing::WithParamInterface<bool> {};

TEST_P(CloseDuringRestart, WaitsForTheRestartToFinish) {
  const bool by_exit_button = GetParam();
  agent_->states = {scm::running};
  monitor_->states = {scm::running};
  // Sixteen pending reads keep the agent stopping long enough for the close to arrive mid-restart.
  std::vector<std::uint32_t> stopping(16, scm::stop_pending);
  stopping.push_back(scm::stopped);
  agent_->on_request("ControlService 1", stopping);
  agent_->on_request("StartService", {scm::start_pending, scm::running});
  monitor_->on_request("ControlService 1", {scm::stopped});
  monitor_->on_request("StartService", {scm::running});
  start();
  QPointer<QWidget> window = master();
  boxes_.answer_next(true);
  button("save")->click();
  ASSERT_TRUE(wait_until([this] { return agent_->count("ControlService 1") == 1; }));

  if (by_exit_button) {
    button("exit")->click();
  } else {
    window->close();  // what the title bar's close control does
  }
  // Any deferred delete is carried out now, so a window still alive shows that the close was put
  // off.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull());
  auto* note = window->findChild<QLabel*>(QStringLiteral("closing_note"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_FALSE(button("exit")->isEnabled());
  EXPECT_FALSE(button("view_agent_log")->isEnabled());
  // Sent again while the restart runs; the window must still stay.
  window->close();  // a second request changes nothing
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull());

  // The window is deleted once the restart ends, the monitor included.
  ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
  EXPECT_EQ(agent_->count("StartService"), 1);
  EXPECT_EQ(monitor_->count("StartService"), 1);
  // Closing put up no box of its own.
  EXPECT_EQ(boxes_.shown().size(), 1U);  // the restart question only
}

INSTANTIATE_TEST_SUITE_P(By, CloseDuringRestart, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& by) {
                           // Names the two runs ExitButton and CloseBox instead of index numbers.
                           return by.param ? "ExitButton" : "CloseBox";
                         });

TEST_F(ServicePanelTest, ARestartThatFailsWhileClosingShowsItsErrorThenCloses) {
  // Sixteen start_pending reads then stopped, so the exit button is pressed while the agent is
  // still starting.
  std::vector<std::uint32_t> starting(16, scm::start_pending);
  starting.push_back(scm::stopped);
  agent_->on_request("StartService", starting);
  // A service-specific exit code: the box is expected to report 5, not the general code.
  agent_->win32_exit_code = scm::error_service_specific_error;
  agent_->service_exit_code = 5;
  start();
  QPointer<QWidget> window = master();
  boxes_.answer_next(true);
  button("save")->click();
  ASSERT_TRUE(wait_until([this] { return agent_->count("StartService") == 1; }));
  button("exit")->click();
  ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
  // The question, then the start's error, shown before the window closed.
  ASSERT_EQ(boxes_.shown().size(), 2U);
  EXPECT_EQ(boxes_.shown()[1].title, "Start/Restart Agent");
  EXPECT_NE(boxes_.shown()[1].text.find("its exit code is 5"), std::string::npos);
  // The failed agent stops the sequence, even while closing.
  EXPECT_EQ(monitor_->count("StartService"), 0);
}

TEST_F(ServicePanelTest, OneLogWindowPerLogAndANewOneAfterClosing) {
  dir_.write("agent.log", "a\n");
  start();
  button("view_agent_log")->click();
  // A second click opens no second window.
  button("view_agent_log")->click();
  auto windows = [this] {
    return master()->findChildren<QWidget*>(QStringLiteral("agent_log_window"));
  };
  ASSERT_EQ(windows().size(), 1);
  EXPECT_EQ(windows()[0]->windowTitle(), QStringLiteral("VYN Agent Log"));
  EXPECT_EQ(windows()[0]->parentWidget(), master());
  button("view_monitor_log")->click();
  EXPECT_EQ(master()->findChildren<QWidget*>(QStringLiteral("monitor_log_window")).size(), 1);

  windows()[0]->close();
  // Polled, since a closed window may be deleted only later.
  ASSERT_TRUE(wait_until([&] { return windows().isEmpty(); }));
  button("view_agent_log")->click();
  EXPECT_EQ(windows().size(), 1);
}

}  // namespace
}  // namespace vyn::test
