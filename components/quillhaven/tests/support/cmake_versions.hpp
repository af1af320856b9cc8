#pragma once
// The version texts as the top CMakeLists.txt sets them, read from its text: what the program shows must
// follow that file, not a copy of the numbers.

#include "qh_test_paths/paths.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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
  // The digits and dots that follow `lead`; empty when the file does not say it.
  const auto after = [&](std::string_view lead) {
    const auto at = lists.find(lead);
    if (at == std::string::npos) return std::string();
    const auto begin = at + lead.size();
    return lists.substr(begin, lists.find_first_not_of("0123456789.", begin) - begin);
  };
  CMakeVersions out;
  out.program = after("project(quillhaven VERSION ");
  out.update = after("set(QH_UPDATE_VERSION ");
  return out;
}

}  // namespace qh_test
