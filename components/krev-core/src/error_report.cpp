/*
 * Flattens a chain of error links into one line, the message first and its sources after it, each
 * behind ": ". The list is read from its back, so the link before the last comes out first.
 */
#include "krev_core/error_report.hpp"

namespace krev_core {

std::vector<std::string_view> ErrorReport::sources() const {
  std::vector<std::string_view> out;
  // The list must hold at least one link: on an empty one the subtraction wraps around.
  out.reserve(links_.size() - 1);
  for (auto it = links_.rbegin() + 1; it != links_.rend(); ++it) out.push_back(it->text);
  return out;
}

std::string format_error_chain(std::string_view message, const std::vector<std::string_view>& sources) {
  std::string line(message);
  std::size_t printed = 0;
  for (auto source : sources) {
    // The dots appear only when a further source exists; exactly kMaxSources sources print in
    // full.
    if (printed == ErrorReport::kMaxSources) {
      line += ": ...";
      break;
    }
    line += ": ";
    line += source;
    ++printed;
  }
  return line;
}

std::string format_error_chain(const ErrorReport& report) {
  return format_error_chain(report.message(), report.sources());
}

std::string ErrorReport::to_string() const { return format_error_chain(*this); }

}  // namespace krev_core
