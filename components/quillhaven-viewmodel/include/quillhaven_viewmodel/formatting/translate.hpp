#pragma once
// Translated interface texts of the view models: the catalogues of quillhaven-i18n in the current UI language,
// with the fallback chain of shorter "-" prefixes and then English, and "%{name}" placeholders.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven_viewmodel {

// The text of `key` for `locale` or its first fallback that has one; none when no step of the chain has it.
// The text lives as long as the process.
[[nodiscard]] std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

// The text of `key` in the current UI language, or the key itself when nothing has it.
[[nodiscard]] std::string_view tr(std::string_view key);

using TrArg = std::pair<std::string_view, std::string_view>;
// `tr(key)` with each "%{name}" that one of `args` names replaced by its value (the first of that name);
// other placeholders stay as written.
[[nodiscard]] std::string tr_with(std::string_view key, std::initializer_list<TrArg> args);

}  // namespace quillhaven_viewmodel
