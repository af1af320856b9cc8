/*
 * Builds texts from outside words, a catalogue key with fills, or joined parts. Only shown() turns
 * them into a string, recursing through fills and parts, so one kept text follows whichever
 * language is current at the call.
 */
#include "quillhaven_i18n/worded.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <string_view>

namespace quillhaven_i18n {

Worded Worded::outside(std::string words) {
  Worded out;
  out.words = std::move(words);
  return out;
}

Worded Worded::of(std::string key) { return of(std::move(key), {}); }

Worded Worded::of(std::string key, std::vector<Fill> fill) {
  Worded out;
  out.key = std::move(key);
  out.fill = std::move(fill);
  return out;
}

Worded Worded::joined(std::vector<Worded> parts, std::string between) {
  Worded out;
  out.words = std::move(between);
  out.parts = std::move(parts);
  return out;
}

std::string Worded::shown() const {
  if (key.empty() && !parts.empty()) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += words;
      out += parts[i].shown();
    }
    return out;
  }
  if (key.empty()) return words;
  std::vector<std::string> values;
  values.reserve(fill.size());
  for (const Fill& one : fill) values.push_back(one.value.shown());
  // These views point into fill and values, so values must be complete before the first view is
  // taken, and both must outlive the fill_placeholders call.
  std::vector<std::pair<std::string_view, std::string_view>> named;
  named.reserve(fill.size());
  for (std::size_t i = 0; i < fill.size(); ++i) named.emplace_back(fill[i].name, values[i]);
  return fill_placeholders(text(key), named);
}

bool Worded::operator==(const Worded&) const = default;

}  // namespace quillhaven_i18n
