#pragma once
// Test fixtures made by CPython itself: runs python3 with a script and gives what it wrote to
// standard output. Starting the interpreter costs far more than any fixture, so a test makes all
// of its fixtures in one run.

#include <cstdint>
#include <string>
#include <vector>

namespace dovuzeruro::game_params::testing {

// Debian's python3, the one the package list installs, whatever PATH finds first.
inline const std::string kPython = "/usr/bin/python3";

using Bytes = std::vector<std::uint8_t>;

// `interpreter` is looked up on PATH unless it is an absolute path.
Bytes run_python(const std::string& script, const std::string& interpreter = kPython);

// Runs each script in turn in one interpreter, each in its own namespace and with its own standard
// output, and gives what each one wrote.
std::vector<Bytes> run_python_each(const std::vector<std::string>& scripts);

// The script that writes a GameParams.data file holding `expression` (Python source), pickled with
// the given protocol. It may use helpers defined in `prelude`.
std::string game_params_script(const std::string& expression, int protocol = 2, const std::string& prelude = "");

// The bytes of such a file.
Bytes game_params_file(const std::string& expression, int protocol = 2, const std::string& prelude = "");

// One file per expression, all with one protocol and one prelude, in one run.
std::vector<Bytes> game_params_files(const std::vector<std::string>& expressions, int protocol = 2,
                                     const std::string& prelude = "");

}  // namespace dovuzeruro::game_params::testing
