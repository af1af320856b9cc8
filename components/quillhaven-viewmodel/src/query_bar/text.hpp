#pragma once
// The view models' translated texts and grouped numbers, in the forms the query bar's code uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

namespace quillhaven_viewmodel::query_bar {

inline std::string tr(std::string_view key) { return std::string(quillhaven_viewmodel::tr(key)); }
using quillhaven_viewmodel::tr_with;
inline std::string format_grouped_signed(std::int64_t value, const std::optional<std::string>& locale) {
  return quillhaven_viewmodel::format_grouped_signed(value, locale ? std::optional<std::string_view>(*locale)
                                                                   : std::nullopt);
}

}  // namespace quillhaven_viewmodel::query_bar
