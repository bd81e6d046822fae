/*
 * Makes a fresh folder under the system temporary folder by trying random names until one is newly
 * created, and removes it with its contents on destruction. file, write and read take names as
 * UTF-8 and resolve them inside that folder.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace vyn::test {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("vyn-test-" + std::to_string(random()));
    // create_directory returns false when the name is taken, so a clash just draws another name.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner permissions are restored first so a test that took them away cannot block the removal;
  // errors are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  const auto text =
      (path_ / std::filesystem::path(std::u8string(name.begin(), name.end()))).u8string();
  return std::string(text.begin(), text.end());
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
  const std::string path = file(name);
  std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                    std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::string TempDir::read(std::string_view name) const {
  const std::string path = file(name);
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                   std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

}  // namespace vyn::test
