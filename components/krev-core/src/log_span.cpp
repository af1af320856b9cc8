/*
 * Writes a named span as one info line to the target's logger, with any fields in braces, as in
 * name{a=1 b=2}.
 */
#include "krev_core/log_span.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

namespace krev_core::logging {

void log_span(std::string_view target, std::string_view name, std::initializer_list<SpanField> fields) {
  auto logger = get(target);
  // Leaves before building any text when the level is off.
  if (!logger->should_log(spdlog::level::info)) return;
  std::string line(name);
  if (fields.size() != 0) {
    line += '{';
    for (const auto& field : fields) {
      if (&field != fields.begin()) line += ' ';
      line.append(field.name).append("=").append(field.value);
    }
    line += '}';
  }
  // The line goes in as an argument, so braces in it are not read as format placeholders.
  logger->info("{}", line);
}

}  // namespace krev_core::logging
