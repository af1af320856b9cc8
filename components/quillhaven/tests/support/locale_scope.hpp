#pragma once
// Sets the process-wide UI language for one test and puts the previous one back.

#include "quillhaven_i18n/locale_scope.hpp"

namespace qh_test {
using quillhaven_i18n::LocaleScope;
}  // namespace qh_test
