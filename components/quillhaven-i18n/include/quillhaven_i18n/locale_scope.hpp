#pragma once
// Sets the process-wide interface language for a scope and puts the previous one back at its end.

#include "quillhaven_i18n/translations.hpp"

#include <string>
#include <utility>

namespace quillhaven_i18n {

class LocaleScope {
 public:
  explicit LocaleScope(std::string locale) : saved_(*current_locale()) { set_current_locale(std::move(locale)); }
  ~LocaleScope() { set_current_locale(saved_); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace quillhaven_i18n
