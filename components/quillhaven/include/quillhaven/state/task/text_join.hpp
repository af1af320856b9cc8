#pragma once
// Joins the optional texts that a task's steps return into the one text shown for its outcome.

#include <optional>
#include <string>

namespace quillhaven::state::task {

// The present texts (an empty text is present) joined by " ; "; none when neither is present.
std::optional<std::string> join_present_texts(std::optional<std::string> first, std::optional<std::string> second);

}  // namespace quillhaven::state::task
