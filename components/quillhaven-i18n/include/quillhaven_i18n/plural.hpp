#pragma once
// Texts that change with a count ("1 hit", "2 hits"): a key's variants "<key>_one" and "<key>_few" chosen by
// each language's own rule, the key itself for every other count.

#include "quillhaven_i18n/translations.hpp"

#include <cstdint>
#include <string_view>

namespace quillhaven_i18n {

// The plural form a count takes in a language: "one", "few" (Czech, Polish, Russian, Ukrainian) or "other"
// (every other count, and every count in languages without plural forms).
std::string_view plural_form(std::string_view locale, std::uint64_t count);
// The text of `key` for `count`: that of "<key>_<form>" when the language (along its fallback chain) has it,
// else that of `key` itself. Placeholders are left to the caller.
std::string_view plural_text(const TranslationBackend& backend, std::string_view locale, std::string_view key,
                             std::uint64_t count);
// The same in the current language.
std::string_view plural_text(std::string_view key, std::uint64_t count);

}  // namespace quillhaven_i18n
