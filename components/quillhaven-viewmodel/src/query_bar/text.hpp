#pragma once
// Translated texts and grouped numbers of the query bar.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven_viewmodel::query_bar {

// The text of `key` in the current UI language, or the key itself.
std::string tr(std::string_view key);
std::string tr_with(std::string_view key, std::initializer_list<std::pair<std::string_view, std::string_view>> args);
// Whole numbers grouped by threes: a blank for French, a comma otherwise.
std::string format_grouped_signed(std::int64_t value, const std::optional<std::string>& locale);

}  // namespace quillhaven_viewmodel::query_bar
