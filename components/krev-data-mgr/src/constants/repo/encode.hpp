#pragma once
// Percent-encoding of URL parts for the constants repository's requests.

#include <string>
#include <string_view>

namespace krev_data_mgr::constants::detail {

// Appends `text` with everything but unreserved characters percent-encoded; with `keep_slash` the "/"
// stays, so a repository path keeps its folders.
void append_encoded(std::string& out, std::string_view text, bool keep_slash);

}  // namespace krev_data_mgr::constants::detail
