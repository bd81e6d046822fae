#include "platform/single_instance.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vyn::platform {
namespace {

// An elevated instance's mutex denies an unelevated process the access that CreateMutex asks
// for: that process meets ERROR_ACCESS_DENIED and no handle, and the name is taken all the same.
TEST(SingleInstanceWin32, AMutexOutOfReachCountsAsAnotherInstance) {
  std::random_device seed;
  const std::string name = "vyn_test_denied_" + std::to_string(seed()) + std::to_string(seed());
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL empty_acl;  // present and empty: nobody is granted anything
  ASSERT_TRUE(::InitializeAcl(&empty_acl, sizeof empty_acl, ACL_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, &empty_acl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const std::wstring wide(name.begin(), name.end());
  const HANDLE held = ::CreateMutexW(&attributes, FALSE, wide.c_str());
  ASSERT_NE(held, nullptr) << ::GetLastError();

  // What an unelevated start meets, seen directly first.
  const HANDLE again = ::CreateMutexW(nullptr, FALSE, wide.c_str());
  const DWORD code = ::GetLastError();
  if (again != nullptr) ::CloseHandle(again);
  if (again != nullptr || code != ERROR_ACCESS_DENIED) {
    ::CloseHandle(held);
    GTEST_SKIP() << "this system grants the access anyway (error " << code << ")";
  }
  EXPECT_TRUE(SingleInstance(name).already_running());
  ::CloseHandle(held);
  EXPECT_FALSE(SingleInstance(name).already_running());
}

}  // namespace
}  // namespace vyn::platform
