#pragma once
// Sets the process-wide UI language for one test and puts the previous one back.

#include "quillhaven_i18n/translations.hpp"

#include <string>
#include <utility>

namespace qh_collab_ui::test {

class LocaleScope {
 public:
  explicit LocaleScope(std::string locale) : saved_(*quillhaven_i18n::current_locale()) {
    quillhaven_i18n::set_current_locale(std::move(locale));
  }
  ~LocaleScope() { quillhaven_i18n::set_current_locale(saved_); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace qh_collab_ui::test
