/*
 * Accepts a build directory only when it is one plain path component.
 */
#include "quillhaven/ui/inspector/report_texts/build_trees.hpp"

namespace quillhaven::report_texts {

bool is_plain_build_dir(std::string_view dir) {
  if (dir.empty() || dir == "." || dir == "..") return false;
  // The explicit length 4 keeps the NUL in the set; without it the set would end there and lose
  // the colon.
  return dir.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos;
}

}  // namespace quillhaven::report_texts
