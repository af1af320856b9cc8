#pragma once
// The version texts as the top CMakeLists.txt sets them, read from its text: what the program shows must
// follow that file, not a copy of the numbers.

#include "qh_test_paths/paths.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace qh_test {

struct CMakeVersions {
  std::string program;  // project(quillhaven VERSION ...)
  std::string update;   // set(QH_UPDATE_VERSION ...)
};

inline CMakeVersions cmake_versions() {
  std::ifstream in(qh_test_paths::source_dir() / "CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string lists = text.str();
  CMakeVersions out;
  std::smatch match;
  if (std::regex_search(lists, match, std::regex(R"(project\(quillhaven VERSION ([0-9.]+))"))) out.program = match[1];
  if (std::regex_search(lists, match, std::regex(R"(set\(QH_UPDATE_VERSION ([0-9.]+)\))"))) out.update = match[1];
  return out;
}

}  // namespace qh_test
