#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// Sets XDG_RUNTIME_DIR for the length of a test (or unsets it), and puts it back.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const char* folder) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    set(folder);
  }
  ~RuntimeFolder() { set(old_ ? old_->c_str() : nullptr); }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  static void set(const char* folder) {
    if (folder != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// As Windows keeps the name to the session, the name belongs to the session's runtime folder:
// a program started with another one (a test's) does not see this one, whatever its name.
TEST(SingleInstancePosix, TheNameBelongsToTheSessionsRuntimeFolder) {
  const test::TempDir dir;
  const std::string session = dir.file("session");
  const std::string other = dir.file("other");
  const std::string long_folder = dir.file(std::string(120, 'r'));
  std::random_device seed;
  const std::string name = "vyn_scoped_test_" + std::to_string(seed()) + std::to_string(seed());
  const RuntimeFolder restore(session.c_str());
  const SingleInstance held(name);
  ASSERT_FALSE(held.already_running());
  EXPECT_TRUE(SingleInstance(name).already_running());

  RuntimeFolder::set(other.c_str());
  EXPECT_FALSE(SingleInstance(name).already_running());
  RuntimeFolder::set(nullptr);
  EXPECT_FALSE(SingleInstance(name).already_running());
  RuntimeFolder::set(long_folder.c_str());
  const SingleInstance long_held(name);
  EXPECT_FALSE(long_held.already_running());
  EXPECT_TRUE(SingleInstance(name).already_running());
  RuntimeFolder::set(session.c_str());
  EXPECT_TRUE(SingleInstance(name).already_running());
}

}  // namespace
}  // namespace vyn::platform
