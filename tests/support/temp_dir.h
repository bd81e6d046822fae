#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vyn::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of `name` inside the folder, as the platform layer takes paths (UTF-8 text).
  std::string file(std::string_view name) const;
  // Writes `content` byte for byte to `name` and returns its path.
  std::string write(std::string_view name, std::string_view content) const;
  // The bytes of `name`.
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vyn::test
