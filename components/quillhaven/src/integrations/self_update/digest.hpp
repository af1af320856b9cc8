#pragma once
// Small helpers that the self-update and the release download check archives with.

#include <string>
#include <string_view>

namespace quillhaven::integrations::self_update::detail {

std::string to_lower_ascii(std::string_view text);
// The lower-case hexadecimal SHA-256 digest of `data`.
std::string sha256_hex(std::string_view data);
// A manifest's digest as the signed statement reads it: white space around it removed, letters in lower case.
// Every comparison with a computed digest goes through it, so what was signed is what is checked.
std::string statement_digest(std::string_view sha256);

}  // namespace quillhaven::integrations::self_update::detail
