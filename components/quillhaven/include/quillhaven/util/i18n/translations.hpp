#pragma once
// Forwards to the quillhaven-i18n component until every user includes it.

#include "quillhaven_i18n/translations.hpp"

namespace quillhaven {
namespace i18n = ::quillhaven_i18n;
}  // namespace quillhaven
