#pragma once
// Test fixtures made by CPython itself: runs python3 with a script and gives what it wrote to
// standard output.

#include <cstdint>
#include <string>
#include <vector>

namespace dovuzeruro::game_params::testing {

// `interpreter` is looked up on PATH unless it is an absolute path.
std::vector<std::uint8_t> run_python(const std::string& script, const std::string& interpreter = "python3");

// The bytes of a GameParams.data file holding `expression` (Python source), pickled with the
// given protocol. The script may define helpers in `prelude`.
std::vector<std::uint8_t> game_params_file(const std::string& expression, int protocol = 2,
                                           const std::string& prelude = "");

}  // namespace dovuzeruro::game_params::testing
