/*
 * Joins two optional texts with " ; " when both are present, otherwise returns whichever one
 * exists, or nullopt when neither does.
 */
#include "quillhaven/state/task/text_join.hpp"

#include <utility>

namespace quillhaven::state::task {

std::optional<quillhaven_i18n::Worded> join_present_texts(std::optional<quillhaven_i18n::Worded> first,
                                                          std::optional<quillhaven_i18n::Worded> second) {
  if (!first) return second;
  if (!second) return first;
  return quillhaven_i18n::Worded::joined({std::move(*first), std::move(*second)}, " ; ");
}

}  // namespace quillhaven::state::task
