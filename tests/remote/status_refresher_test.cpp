// The refresh cycle where no status server answers; runs on every platform (Winsock under Wine).
#include "remote/status_refresher.h"

#include <gtest/gtest.h>

#include <vector>

#include "service/config.h"
#include "status_texts_print.h"
#include "support/temp_dir.h"

namespace vyn::remote {
namespace {

// Nothing listens on port 1 of the loopback address.
TEST(CycleWithoutServer, WritesTheResetTextsInOrderAndSaysWhy) {
  // Each test gets its own temporary folder, so the settings file written here is the only one the
  // Config reads.
  test::TempDir dir;
  const service::Config config(
      service::ConfigLocation::for_file(dir.write("config.ini", "[DEFAULT]\nstatus_port = 1\n")));
  // Records every label write in call order, so the test checks both the texts and the order in
  // which the refresher emits them.
  std::vector<std::pair<StatusLabel, std::string>> writes;
  StatusRefresher refresher(
      status_settings_of(config),
      [&writes](StatusLabel label, const std::string& text) { writes.emplace_back(label, text); });
  // One cycle: port 1 refuses the connection, so the cycle reports no figures and falls back to
  // the reset texts.
  const CycleResult result = refresher.refresh_status();
  EXPECT_FALSE(result.figures);
  EXPECT_EQ(result.texts, reset_texts());
  // The reason must name the address and port that were tried; streaming it puts the text into any
  // failure message.
  EXPECT_NE(result.reason.find("127.0.0.1:1"), std::string::npos) << result.reason;
  // The system's own words for the refusal ("Connection refused", "... actively refused it").
  EXPECT_NE(result.reason.find("refused"), std::string::npos) << result.reason;
  // The order is connected, reconnects, runtime, network, which differs from the field order
  // PrintTo uses for StatusTexts.
  const std::vector<std::pair<StatusLabel, std::string>> expected{
      {StatusLabel::connected, "Not Connected"},
      {StatusLabel::reconnects, "0"},
      {StatusLabel::runtime, "Not Running"},
      {StatusLabel::network, "N/A"}};
  EXPECT_EQ(writes, expected);
  // A failed cycle still waits the standard pause before the next one.
  EXPECT_EQ(refresher.pause_after_cycle(), StatusRefresher::pause);
  EXPECT_EQ(refresher.connections_opened(), 1);  // the failed attempt, and nothing held
}

TEST(CycleWithoutServer, ABadPortSettingIsAFailureOfTheCycle) {
  test::TempDir dir;
  // "0" and "65536" are numbers outside the allowed port range, and "letters" is not a number; all
  // three fail before any connection is opened.
  for (const char* port : {"0", "65536", "letters"}) {
    const service::Config config(service::ConfigLocation::for_file(
        dir.write("config.ini", std::string("[DEFAULT]\nstatus_port = ") + port + "\n")));
    StatusRefresher refresher(status_settings_of(config), [](StatusLabel, const std::string&) {});
    const CycleResult result = refresher.refresh_status();
    EXPECT_FALSE(result.figures);
    EXPECT_NE(result.reason.find("status_port"), std::string::npos) << result.reason;
    EXPECT_EQ(refresher.connections_opened(), 0);
  }
}

TEST(RefreshStatusAuto, CyclesUntilTheSleepSaysStop) {
  test::TempDir dir;
  const service::Config config(
      service::ConfigLocation::for_file(dir.write("config.ini", "[DEFAULT]\nstatus_port = 1\n")));
  int writes = 0;
  StatusRefresher refresher(status_settings_of(config),
                            [&writes](StatusLabel, const std::string&) { ++writes; });
  std::vector<std::chrono::milliseconds> pauses;
  // The sleep gets each pause and returns whether to continue; the third call sees a size of 3 and
  // returns false, which ends the loop after three cycles.
  refresher.refresh_status_auto([&pauses](std::chrono::milliseconds pause) {
    pauses.push_back(pause);
    return pauses.size() < 3;
  });
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, StatusRefresher::pause));
  // Three cycles, each writing four labels, give 3 × 4 = 12 writes.
  EXPECT_EQ(writes, 12);
}

}  // namespace
}  // namespace vyn::remote
