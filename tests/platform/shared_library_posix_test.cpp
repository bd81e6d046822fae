#include "platform/shared_library_posix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace vyn::platform {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(SharedLibrary, CallsAFunctionItResolves) {
  const SharedLibrary libc("libc.so.6");
  EXPECT_EQ(libc.function<decltype(std::strlen)>("strlen")("four"), 4u);
}

// A failure names what is missing: that is all a user sees of a package that is not installed.
TEST(SharedLibrary, FailureNamesTheMissingLibraryOrFunction) {
  EXPECT_THAT([] { SharedLibrary("libvyn-no-such-library.so.1"); },
              ThrowsMessage<SharedLibraryError>(HasSubstr("libvyn-no-such-library.so.1")));
  const SharedLibrary libc("libc.so.6");
  EXPECT_THAT([&] { libc.function<void()>("vyn_no_such_function"); },
              ThrowsMessage<SharedLibraryError>(
                  AllOf(HasSubstr("libc.so.6"), HasSubstr("vyn_no_such_function"))));
}

}  // namespace
}  // namespace vyn::platform
