#pragma once
// Zone files in the TZif format (versions 1 to 4) and POSIX TZ rules, and the UTC offsets they give.
// Offsets are seconds east of UTC.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace krev_core::tzif {

// A day of the year on which daylight saving starts or ends, and the local time of the change.
struct RuleDay {
  enum class Form : std::uint8_t {
    Julian,        // "Jn": 1 to 365, 29 February never counted
    ZeroBased,     // "n": 0 to 365, 29 February counted
    MonthWeekDay,  // "Mm.w.d": weekday d (0 Sunday) of week w (5 the last) of month m
  };
  Form form = Form::MonthWeekDay;
  int day = 0;
  int month = 0;
  int week = 0;
  // Seconds after local midnight, -167 to 167 hours.
  std::int32_t time = 7200;
};

// "CET-1CEST,M3.5.0,M10.5.0/3": a standard offset and, optionally, a daylight-saving offset with
// the days it starts and ends.
struct PosixRule {
  std::int32_t std_offset = 0;
  bool has_dst = false;
  std::int32_t dst_offset = 0;
  RuleDay start;
  RuleDay end;
  // False when daylight saving is named without its days: the C library then takes the US rule.
  bool days_given = false;
};

// The whole text must be a rule; nothing otherwise.
[[nodiscard]] std::optional<PosixRule> parse_posix_rule(std::string_view text);

// A zone's offsets: its transitions, then its rule after the last one.
class ZoneRules {
 public:
  static ZoneRules fixed(std::int32_t offset);
  static ZoneRules from_rule(const PosixRule& rule);

  std::int32_t offset_at(std::int64_t unix_seconds) const;
  // The instant at which the clock reads `local_seconds` (seconds since 1970-01-01 on the local
  // clock), taking the offset in force before a transition: a time in a gap moves forward by the
  // gap, an ambiguous one takes its earlier instant.
  std::int64_t local_to_unix(std::int64_t local_seconds) const;

 private:
  friend std::expected<ZoneRules, std::string_view> parse_tzif(std::span<const std::uint8_t> bytes);
  struct Change {
    std::int64_t at;
    std::int32_t offset;
  };
  std::int32_t rule_offset_at(std::int64_t unix_seconds) const;
  void rule_changes(std::int64_t from, std::int64_t to, std::vector<Change>& out) const;

  std::vector<std::int64_t> transitions_;  // ascending
  std::vector<std::int32_t> offsets_;      // in force from each transition on
  std::int32_t offset_before_ = 0;         // before the first transition, or always without transitions
  std::optional<PosixRule> rule_;          // after the last transition
  std::int32_t max_abs_offset_ = 0;
};

// The error is a fixed description of what is wrong.
[[nodiscard]] std::expected<ZoneRules, std::string_view> parse_tzif(std::span<const std::uint8_t> bytes);

}  // namespace krev_core::tzif
