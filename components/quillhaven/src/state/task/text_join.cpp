#include "quillhaven/state/task/text_join.hpp"

#include <utility>

namespace quillhaven::state::task {

std::optional<std::string> join_present_texts(std::optional<std::string> first, std::optional<std::string> second) {
  if (!first) return second;
  if (second) *first += " ; " + *second;
  return first;
}

}  // namespace quillhaven::state::task
