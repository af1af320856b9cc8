#pragma once
// Joins the optional texts that a task's steps return into the one text shown for its outcome.

#include "quillhaven_i18n/worded.hpp"

#include <optional>

namespace quillhaven::state::task {

// The present texts (an empty text is present) joined by " ; ", each worded when shown; none when neither is
// present.
std::optional<quillhaven_i18n::Worded> join_present_texts(std::optional<quillhaven_i18n::Worded> first,
                                                          std::optional<quillhaven_i18n::Worded> second);

}  // namespace quillhaven::state::task
