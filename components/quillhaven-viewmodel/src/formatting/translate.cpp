#include "quillhaven_viewmodel/formatting/translate.hpp"

#include "quillhaven/i18n/translations.hpp"

namespace quillhaven_viewmodel {

// The view models ship no texts of their own: the application's table is the whole lookup.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return quillhaven::i18n::translate(locale, key);
}

std::string_view tr(std::string_view key) {
  const auto locale = quillhaven::i18n::current_locale();
  return translate(*locale, key).value_or(key);
}

std::string tr_with(std::string_view key, std::initializer_list<TrArg> args) {
  return quillhaven::i18n::fill_placeholders(tr(key), args);
}

}  // namespace quillhaven_viewmodel
