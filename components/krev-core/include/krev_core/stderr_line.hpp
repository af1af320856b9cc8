#pragma once
// One line of text on standard error, written whole: the warnings of the game-data readers and the
// panic report come from many threads at once and must not interleave inside a line.

#include <string_view>

namespace krev_core {

// Writes `line` and a line break to standard error in a single write and flushes it. A line that
// already ends with a line break gets no second one.
void write_stderr_line(std::string_view line);

}  // namespace krev_core
