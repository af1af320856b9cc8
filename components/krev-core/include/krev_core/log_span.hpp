#pragma once
// The entry of an info-level span: one line "name{field=value field=value}" (just "name" without fields) on
// a log target, so a reader of the log sees where a routine's stretch begins and with what.

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace krev_core::logging {

// One field of a span's entry line, its value as text.
struct SpanField {
  SpanField(std::string_view field, std::string text) : name(field), value(std::move(text)) {}
  template <std::integral T>
  SpanField(std::string_view field, T number) : name(field), value(std::to_string(number)) {}
  std::string_view name;
  std::string value;
};

void log_span(std::string_view target, std::string_view name, std::initializer_list<SpanField> fields = {});

}  // namespace krev_core::logging
