#include "krev_replay_insights/replay_time/replay_time.hpp"

#include <cstddef>
#include <cstdint>

namespace krev_replay_insights::replay_time {
namespace {

// Reads the text field by field and fails on the first byte that does not fit; nothing is skipped.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  // One to `max_digits` ASCII digits.
  std::optional<std::int32_t> number(std::size_t max_digits) {
    std::int32_t value = 0;
    std::size_t count = 0;
    while (count < max_digits && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = value * 10 + (text_[at_] - '0');
      ++at_;
      ++count;
    }
    if (count == 0) return std::nullopt;
    return value;
  }

  // A year: an optional sign and one to four digits.
  std::optional<std::int32_t> year() {
    bool negative = false;
    if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) negative = text_[at_++] == '-';
    const auto value = number(4);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
  }

  bool literal(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool at_end() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<krev_core::Instant> parse_replay_datetime(std::string_view text, const krev_core::TimeZone& zone) {
  FieldReader in(text);
  const auto day = in.number(2);
  if (!day || !in.literal('.')) return std::nullopt;
  const auto month = in.number(2);
  if (!month || !in.literal('.')) return std::nullopt;
  const auto year = in.year();
  if (!year || !in.literal(' ')) return std::nullopt;
  const auto hour = in.number(2);
  if (!hour || !in.literal(':')) return std::nullopt;
  const auto minute = in.number(2);
  if (!minute || !in.literal(':')) return std::nullopt;
  const auto second = in.number(2);
  if (!second || !in.at_end()) return std::nullopt;

  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const krev_core::CivilDate date{*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day)};
  // The zone checks the date (it must exist, years -9999 to 9999) and the range of the result.
  const auto seconds = zone.local_time_to_unix(date, std::int64_t{*hour} * 3600 + *minute * 60 + *second);
  if (!seconds) return std::nullopt;
  return krev_core::Instant{*seconds, 0};
}

std::optional<krev_core::Instant> parse_replay_datetime(std::string_view text) {
  return parse_replay_datetime(text, krev_core::TimeZone::current());
}

}  // namespace krev_replay_insights::replay_time
