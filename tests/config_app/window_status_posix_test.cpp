/*
 * Tests the status window that the service panel hosts: opening it fills the given container's
 * grid with four caption and value rows, and a refresh thread fills the values from the status
 * server named in the settings. The fixture's open() writes config.ini with the port and key,
 * builds a Config from that file and hands both to the window. A Python peer plays the server in
 * its default or silent mode, and free_port() gives a port with no listener. Each test ends by
 * destroying the window, and the last three check that this stops the refresh thread quickly.
 */
#include "config_app/window_status.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "peers/python_peer_posix.h"
#include "service/config.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vyn::app {
namespace {

using remote::StatusLabel;
using Clock = std::chrono::steady_clock;
using vyn::test::wait_until;

class StatusWindowTest : public testing::Test {
 protected:
  // A container as the service panel gives it, and settings that point at `port`.
  std::unique_ptr<StatusWindow> open(std::uint16_t port) {
    dir_.write("config.ini",
               "[DEFAULT]\nstatus_port = " + std::to_string(port) + "\nstatus_authkey = secret\n");
    config_ = std::make_unique<service::Config>(
        service::ConfigLocation::for_file(dir_.file("config.ini")));
    return std::make_unique<StatusWindow>(&container_, *config_);
  }

  static QString text(const StatusWindow& window, StatusLabel label) {
    return window.value_label(label)->text();
  }

  test::TempDir dir_;
  std::unique_ptr<service::Config> config_;
  QWidget container_;
  const std::string python_ = "/usr/bin/python3";
};

// A port nobody listens on: one a server had a moment ago.
std::uint16_t free_port() {
  test::PythonPeer server("/usr/bin/python3", {});
  return server.port();
}

TEST_F(StatusWindowTest, BuildsFourRowsWhoseValuesStartEmpty) {
  auto window = open(free_port());
  auto* grid = qobject_cast<QGridLayout*>(container_.layout());
  ASSERT_NE(grid, nullptr);
  const char* captions[] = {
      "Server Connection:", "Agent Run Time:", "Quantity Reconnects:", "Network:"};
  const StatusLabel labels[] = {StatusLabel::connected, StatusLabel::runtime,
                                StatusLabel::reconnects, StatusLabel::network};
  for (int row = 0; row < 4; ++row) {
    auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QString::fromUtf8(captions[row]));
    // The mask drops vertical flags, so only the horizontal alignment is compared.
    EXPECT_EQ(grid->itemAtPosition(row, 0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(grid->itemAtPosition(row, 1)->widget(), window->value_label(labels[row]));
    EXPECT_EQ(grid->itemAtPosition(row, 1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // Changes from the refresh thread wait for the event loop.
    EXPECT_TRUE(window->value_label(labels[row])->text().isEmpty());
  }
}

TEST_F(StatusWindowTest, ShowsTheResetTextsWithoutAServer) {
  auto window = open(free_port());
  // The labels start empty, so the test polls until the refresh thread's text arrives through the
  // event loop; the other three labels are then checked at once.
  ASSERT_TRUE(wait_until([&] {
    return text(*window, StatusLabel::network) == QStringLiteral("N/A");
  })) << text(*window, StatusLabel::network).toStdString();
  EXPECT_EQ(text(*window, StatusLabel::connected), QStringLiteral("Not Connected"));
  EXPECT_EQ(text(*window, StatusLabel::runtime), QStringLiteral("Not Running"));
  EXPECT_EQ(text(*window, StatusLabel::reconnects), QStringLiteral("0"));
}

TEST_F(StatusWindowTest, ShowsLiveFiguresOnceTheServerIsUp) {
  test::PythonPeer server(python_, {});
  auto window = open(server.port());
  // The peer's default replies give these exact texts; polling the runtime label first ensures a
  // full refresh has landed.
  ASSERT_TRUE(wait_until([&] {
    return text(*window, StatusLabel::runtime) == QStringLiteral("2 min 5 sec");
  })) << text(*window, StatusLabel::runtime).toStdString();
  EXPECT_EQ(text(*window, StatusLabel::connected), QStringLiteral("12 sec"));
  EXPECT_EQ(text(*window, StatusLabel::reconnects), QStringLiteral("3"));
  EXPECT_EQ(text(*window, StatusLabel::network), QStringLiteral("1KB 512B sent,  recd"));
}

// The thread is visible under its name to the system's tools.
TEST_F(StatusWindowTest, RunsOnAThreadNamedRefreshAgentStatus) {
  auto window = open(free_port());
  const auto named = [] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "refresh_agent_s") return true;  // the system keeps 15 characters
    }
    return false;
  };
  // The thread must be seen running before the window goes, or the later absence check would pass
  // trivially.
  ASSERT_TRUE(wait_until(named));
  window.reset();
  // The system thread ends a moment after it reports itself finished.
  EXPECT_TRUE(wait_until([&] { return !named(); }, std::chrono::milliseconds(1000)));
}

TEST_F(StatusWindowTest, GoesAtOnceWhileTheThreadWaitsOnASilentServer) {
  test::PythonPeer server(python_, {"--mode", "silent"});
  auto window = open(server.port());
  // qWait keeps the event loop running while the silent peer holds the thread in its handshake.
  QTest::qWait(300);  // the cycle is now waiting for the handshake
  const auto started = Clock::now();
  window.reset();
  // The 100 ms bound shows that destruction breaks off the blocked handshake instead of waiting
  // for it to time out.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
}

TEST_F(StatusWindowTest, GoesAtOnceWhileTheThreadSleeps) {
  test::PythonPeer server(python_, {});
  auto window = open(server.port());
  // Waiting for a completed refresh puts the thread into its pause between cycles before the
  // window is destroyed.
  ASSERT_TRUE(wait_until([&] {
    return text(*window, StatusLabel::reconnects) == QStringLiteral("3");
  })) << text(*window, StatusLabel::reconnects).toStdString();
  const auto started = Clock::now();
  window.reset();
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace vyn::app
