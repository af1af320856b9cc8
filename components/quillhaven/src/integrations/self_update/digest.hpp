#pragma once
// Small helpers that the self-update and the release download check archives with.

#include <string>
#include <string_view>

namespace quillhaven::integrations::self_update::detail {

std::string to_lower_ascii(std::string_view text);
// The lower-case hexadecimal SHA-256 digest of `data`.
std::string sha256_hex(std::string_view data);

}  // namespace quillhaven::integrations::self_update::detail
