/*
 * Parses binary zone files and POSIX rule strings into ZoneRules, and answers which offset holds
 * at an instant and which instant a local time means. parse_tzif checks the headers and sizes
 * before reading the data, then fills a sorted transition table and, where the footer gives one, a
 * rule for the time after it. offset_at picks between table and rule, and local_to_unix walks the
 * changes near a local time. Offsets are seconds east of UTC, the opposite sign of the rule text.
 */
#include "tzif.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "krev_core/instant.hpp"

namespace krev_core::tzif {

namespace {

constexpr std::int64_t kDay = 86400;
// Offsets a zone file may hold: -25 to +26 hours, less a second.
constexpr std::int32_t kMinFileOffset = -89999;
constexpr std::int32_t kMaxFileOffset = 93599;
// Rules are evaluated within this many seconds of the epoch (about 35 million years) so that
// no year or day count can overflow; offsets that far out mean nothing.
constexpr std::int64_t kRuleRange = std::int64_t{1} << 50;

std::int64_t year_of(std::int64_t seconds) { return civil_from_days(floor_div(seconds, kDay)).year; }

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A cursor over rule text it does not own. A failed read may leave the cursor partway through, so
// callers give up at the first failure instead of trying another form.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Up to `max_digits` decimal digits, at least one.
  std::optional<int> number(int max_digits) {
    int value = 0;
    int count = 0;
    // Digits beyond the limit stay unread: number(2) on "123" gives 12 and leaves "3" for the
    // caller's next check to reject. The small limits passed here also keep the value from
    // overflowing.
    while (count < max_digits && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = value * 10 + (text_[at_] - '0');
      ++at_;
      ++count;
    }
    if (count == 0) return std::nullopt;
    return value;
  }
  // A zone abbreviation: three or more letters, or "<...>" around three or more of [A-Za-z0-9+-].
  bool name() {
    // The bracketed form allows digits and signs, which would otherwise run into the offset, as in
    // "<+03>-3".
    if (take('<')) {
      std::size_t count = 0;
      while (at_ < text_.size() && text_[at_] != '>') {
        const char c = text_[at_];
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
        if (!ok) return false;
        ++at_;
        ++count;
      }
      return take('>') && count >= 3;
    }
    std::size_t count = 0;
    while (at_ < text_.size() &&
           ((text_[at_] >= 'A' && text_[at_] <= 'Z') || (text_[at_] >= 'a' && text_[at_] <= 'z'))) {
      ++at_;
      ++count;
    }
    return count >= 3;
  }
  // [+-]hh[:mm[:ss]] with hours up to `max_hours`, as signed seconds.
  std::optional<std::int32_t> clock(int max_hours, int hour_digits) {
    int sign = 1;
    if (take('-')) {
      sign = -1;
    } else {
      take('+');
    }
    const auto hours = number(hour_digits);
    if (!hours || *hours > max_hours) return std::nullopt;
    int minutes = 0;
    int seconds = 0;
    if (take(':')) {
      const auto m = number(2);
      if (!m || *m > 59) return std::nullopt;
      minutes = *m;
      if (take(':')) {
        const auto s = number(2);
        if (!s || *s > 59) return std::nullopt;
        seconds = *s;
      }
    }
    // The sign covers the whole time, so "-3:30" is -(10800 + 1800) = -12600.
    return sign * (*hours * 3600 + minutes * 60 + seconds);
  }
  // Reads "Mm.w.d", "Jn" or a bare "n", each with an optional "/time". The time may be negative or
  // run to 167 hours, so a change can land days away from the day named.
  std::optional<RuleDay> rule_day() {
    RuleDay day;
    if (take('M')) {
      day.form = RuleDay::Form::MonthWeekDay;
      const auto m = number(2);
      if (!m || *m < 1 || *m > 12 || !take('.')) return std::nullopt;
      const auto w = number(1);
      if (!w || *w < 1 || *w > 5 || !take('.')) return std::nullopt;
      const auto d = number(1);
      if (!d || *d > 6) return std::nullopt;
      day.month = *m;
      day.week = *w;
      day.day = *d;
    } else if (take('J')) {
      day.form = RuleDay::Form::Julian;
      const auto n = number(3);
      if (!n || *n < 1 || *n > 365) return std::nullopt;
      day.day = *n;
    } else {
      day.form = RuleDay::Form::ZeroBased;
      const auto n = number(3);
      if (!n || *n > 365) return std::nullopt;
      day.day = *n;
    }
    if (take('/')) {
      const auto time = clock(167, 3);
      if (!time) return std::nullopt;
      day.time = *time;
    }
    return day;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Days since the epoch of the rule's day in `year`.
std::int64_t rule_day_in(const RuleDay& day, std::int64_t year) {
  // The year fits in 32 bits because the callers clamp their times to kRuleRange first.
  const auto y = static_cast<std::int32_t>(year);
  const std::int64_t jan1 = days_from_civil(CivilDate{y, 1, 1});
  switch (day.form) {
    // This form does not count 29 February, so from day 60 on a leap year needs one more day: J60
    // is 1 March in every year.
    case RuleDay::Form::Julian: return jan1 + day.day - 1 + (day.day >= 60 && is_leap(year) ? 1 : 0);
    // Here 29 February does count, and day 365 of a common year is 1 January of the next.
    case RuleDay::Form::ZeroBased: return jan1 + day.day;
    case RuleDay::Form::MonthWeekDay: break;
  }
  const auto month = static_cast<std::uint32_t>(day.month);
  const std::int64_t first = days_from_civil(CivilDate{y, month, 1});
  const std::int64_t next =
      month == 12 ? days_from_civil(CivilDate{y + 1, 1, 1}) : days_from_civil(CivilDate{y, month + 1, 1});
  const std::int64_t weekday = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  // Steps to the first wanted weekday, then adds whole weeks. For M3.2.0 in 2024, 1 March is a
  // Friday (5), so the first Sunday is 2 days on and the second 9, which is 10 March.
  std::int64_t offset = ((day.day - weekday) % 7 + 7) % 7 + 7 * (day.week - 1);
  // Week 5 means the last such weekday. For M10.5.0 in 2024 the offset is 5 + 28 = 33, past the
  // end of October, and one week back gives 26, the 27th. One step is enough, as the offset is at
  // most 34.
  if (first + offset >= next) offset -= 7;
  return first + offset;
}

// The caller must have checked that four bytes are there. Each byte is widened before its shift so
// that the top one cannot overflow a signed int.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::int64_t be64(const std::uint8_t* p) {
  return static_cast<std::int64_t>((std::uint64_t{be32(p)} << 32) | be32(p + 4));
}

struct Header {
  char version = 0;
  std::uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
  // Bytes of the data block after the header, with times of `time_size` bytes.
  std::uint64_t data_size(std::uint64_t time_size) const {
    return timecnt * time_size + timecnt + typecnt * std::uint64_t{6} + charcnt + leapcnt * (time_size + 4) + isstdcnt +
           isutcnt;
  }
};

constexpr std::size_t kHeaderSize = 44;

std::expected<Header, std::string_view> read_header(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Needs at to be no greater than the size, or the unsigned subtraction would wrap; parse_tzif
  // checks that before it moves on.
  if (bytes.size() - at < kHeaderSize) return std::unexpected("zone file header cut short");
  const std::uint8_t* p = bytes.data() + at;
  if (p[0] != 'T' || p[1] != 'Z' || p[2] != 'i' || p[3] != 'f') return std::unexpected("not a zone file");
  Header h;
  h.version = static_cast<char>(p[4]);
  if (h.version != '\0' && (h.version < '2' || h.version > '9')) return std::unexpected("unknown zone file version");
  h.isutcnt = be32(p + 20);
  h.isstdcnt = be32(p + 24);
  h.leapcnt = be32(p + 28);
  h.timecnt = be32(p + 32);
  h.typecnt = be32(p + 36);
  h.charcnt = be32(p + 40);
  // Transitions name their type with a single byte, so more than 256 types could not be addressed.
  if (h.typecnt == 0 || h.typecnt > 256) return std::unexpected("zone file type count out of range");
  if ((h.isutcnt != 0 && h.isutcnt != h.typecnt) || (h.isstdcnt != 0 && h.isstdcnt != h.typecnt)) {
    return std::unexpected("zone file indicator count differs from its type count");
  }
  return h;
}

}  // namespace

// Accepts a standard zone alone, one with daylight saving, or one with its change days as well,
// and refuses leftover text. "CET-1CEST,M3.5.0,M10.5.0/3" gives a standard offset of 3600 and a
// daylight offset of 7200.
std::optional<PosixRule> parse_posix_rule(std::string_view text) {
  Reader in(text);
  PosixRule rule;
  if (!in.name()) return std::nullopt;
  // The text counts hours west of UTC.
  const auto std_west = in.clock(24, 2);
  if (!std_west) return std::nullopt;
  rule.std_offset = -*std_west;
  if (in.done()) return rule;
  if (!in.name()) return std::nullopt;
  rule.has_dst = true;
  // Daylight time is one hour ahead of standard time unless the text gives its own offset.
  rule.dst_offset = rule.std_offset + 3600;
  if (!in.done() && in.peek() != ',') {
    const auto dst_west = in.clock(24, 2);
    if (!dst_west) return std::nullopt;
    rule.dst_offset = -*dst_west;
  }
  if (in.done()) {
    // Without days the change falls on the second Sunday in March and the first Sunday in
    // November, at 02:00. days_given is not set on this path, and parse_tzif turns down a daylight
    // rule without it.
    rule.start = RuleDay{RuleDay::Form::MonthWeekDay, 0, 3, 2, 7200};
    rule.end = RuleDay{RuleDay::Form::MonthWeekDay, 0, 11, 1, 7200};
    return rule;
  }
  if (!in.take(',')) return std::nullopt;
  const auto start = in.rule_day();
  if (!start || !in.take(',')) return std::nullopt;
  const auto end = in.rule_day();
  if (!end || !in.done()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  rule.days_given = true;
  return rule;
}

// With neither transitions nor a rule, offset_at returns offset_before_ for any time.
// max_abs_offset_ must cover each offset in use, since local_to_unix sizes its search window by
// it.
ZoneRules ZoneRules::fixed(std::int32_t offset) {
  ZoneRules rules;
  rules.offset_before_ = offset;
  rules.max_abs_offset_ = std::abs(offset);
  return rules;
}

ZoneRules ZoneRules::from_rule(const PosixRule& rule) {
  ZoneRules rules = fixed(rule.std_offset);
  rules.rule_ = rule;
  if (rule.has_dst) rules.max_abs_offset_ = std::max(rules.max_abs_offset_, std::abs(rule.dst_offset));
  return rules;
}

void ZoneRules::rule_changes(std::int64_t from, std::int64_t to, std::vector<Change>& out) const {
  // Each year's start and end, in order; a start at the instant of an end wins, so that a rule
  // whose daylight saving ends as the next one starts keeps it all year.
  const PosixRule& rule = *rule_;
  // One extra year on each side catches changes whose time or offset moves them across New Year.
  // The output can therefore reach beyond from and to, and the caller has to filter it.
  const std::int64_t first = year_of(std::clamp(from, -kRuleRange, kRuleRange)) - 1;
  const std::int64_t last = year_of(std::clamp(to, -kRuleRange, kRuleRange)) + 1;
  const std::size_t begin = out.size();
  for (std::int64_t year = first; year <= last; ++year) {
    // A start is given in standard time and an end in daylight time, so each subtracts the offset
    // in force before it. A start at 02:00 with 3600 and an end at 03:00 with 7200 both fall at
    // 01:00 UTC.
    const std::int64_t start = rule_day_in(rule.start, year) * kDay + rule.start.time - rule.std_offset;
    const std::int64_t end = rule_day_in(rule.end, year) * kDay + rule.end.time - rule.dst_offset;
    out.push_back(Change{end, rule.std_offset});
    out.push_back(Change{start, rule.dst_offset});
  }
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(), [&](const Change& a, const Change& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.offset == rule.std_offset && b.offset != rule.std_offset;
  });
}

std::int32_t ZoneRules::rule_offset_at(std::int64_t unix_seconds) const {
  const PosixRule& rule = *rule_;
  if (!rule.has_dst) return rule.std_offset;
  const std::int64_t at = std::clamp(unix_seconds, -kRuleRange, kRuleRange);
  // The latest change at or before the instant, a start winning a tie as in rule_changes. A change
  // may lie up to a week outside its year, so two years back always hold one.
  const std::int64_t year = year_of(at);
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  std::int32_t offset = rule.std_offset;
  // Next year is included because a negative rule time can pull a change in early January back
  // into this year.
  for (std::int64_t y = year - 2; y <= year + 1; ++y) {
    const std::int64_t end = rule_day_in(rule.end, y) * kDay + rule.end.time - rule.dst_offset;
    const std::int64_t start = rule_day_in(rule.start, y) * kDay + rule.start.time - rule.std_offset;
    if (end <= at && end > latest) {
      latest = end;
      offset = rule.std_offset;
    }
    if (start <= at && start >= latest) {
      latest = start;
      offset = rule.dst_offset;
    }
  }
  return offset;
}

std::int32_t ZoneRules::offset_at(std::int64_t unix_seconds) const {
  if (transitions_.empty()) return rule_ ? rule_offset_at(unix_seconds) : offset_before_;
  if (unix_seconds < transitions_.front()) return offset_before_;
  // At the last transition itself the table still counts; the rule starts one second later, and
  // local_to_unix depends on the same boundary.
  if (unix_seconds > transitions_.back() && rule_) return rule_offset_at(unix_seconds);
  // Finds the first transition after the instant; the entry before it is in force. With
  // transitions at 100 and 200, time 150 finds index 1 and uses offset 0. The earlier test against
  // the first transition keeps the index from going below zero.
  const auto next = std::upper_bound(transitions_.begin(), transitions_.end(), unix_seconds);
  return offsets_[static_cast<std::size_t>(next - transitions_.begin()) - 1];
}

// Collects the changes around the local time in order, then walks them until it finds the period
// that holds it. A time in a gap or an overlap is read with the offset before the change.
std::int64_t ZoneRules::local_to_unix(std::int64_t local_seconds) const {
  const std::int64_t local = std::clamp(local_seconds, -kRuleRange, kRuleRange);
  // Only changes within the largest offset of the local time can decide it.
  const std::int64_t from = local - max_abs_offset_ - 1;
  const std::int64_t to = local + max_abs_offset_ + 1;
  std::vector<Change> changes;
  if (!transitions_.empty()) {
    // Changes at or before from are left out because offset_at(from) already includes them.
    auto i = static_cast<std::size_t>(std::upper_bound(transitions_.begin(), transitions_.end(), from) -
                                      transitions_.begin());
    for (; i < transitions_.size() && transitions_[i] <= to; ++i)
      changes.push_back(Change{transitions_[i], offsets_[i]});
  }
  if (rule_) {
    // The rule takes over the second after the last transition.
    std::int64_t rule_from = from;
    if (!transitions_.empty()) {
      const std::int64_t last = transitions_.back();
      // The table covers the whole window, so the rule adds nothing.
      if (last >= to) rule_from = to;
      if (last >= from && last < to) {
        // The rule may disagree with the last table entry, so its offset enters as a change of its
        // own at the second where offset_at switches over.
        changes.push_back(Change{last + 1, rule_offset_at(last + 1)});
        rule_from = last + 1;
      }
    }
    if (rule_->has_dst && rule_from < to) {
      std::vector<Change> generated;
      rule_changes(rule_from, to, generated);
      for (const Change& change : generated) {
        // A change exactly at rule_from is already part of the offset found there. Appending just
        // the later ones also keeps the list in time order, which the walk below needs.
        if (change.at > rule_from && change.at <= to) changes.push_back(change);
      }
    }
  }
  // The first period whose end on the local clock (the later reading of a gap or overlap) lies
  // after the local time.
  std::int32_t offset = offset_at(from);
  for (const Change& change : changes) {
    // Going from 3600 to 7200 at T, the skipped 02:30 is T + 5400, below T + 7200, and becomes T +
    // 1800, which the clock shows as 03:30. Going from 7200 to 3600, the same reading becomes T -
    // 1800, the first of the two.
    if (local < change.at + std::max(offset, change.offset)) return local - offset;
    offset = change.offset;
  }
  return local - offset;
}

// Returns the rules or a short reason for refusing the file. Only the footer is optional; a fault
// in the header or data block rejects the whole file.
std::expected<ZoneRules, std::string_view> parse_tzif(std::span<const std::uint8_t> bytes) {
  auto header = read_header(bytes, 0);
  if (!header) return std::unexpected(header.error());
  std::size_t at = kHeaderSize;
  std::uint64_t time_size = 4;
  if (header->version != '\0') {
    // Version 2 and later repeat the data with 64-bit times after the 32-bit block.
    const std::uint64_t skip = header->data_size(4);
    // Comparing with the bytes that remain, instead of adding to at, cannot overflow however large
    // the counts are.
    if (bytes.size() - at < skip) return std::unexpected("zone file data cut short");
    at += static_cast<std::size_t>(skip);
    header = read_header(bytes, at);
    if (!header) return std::unexpected(header.error());
    if (header->version == '\0') return std::unexpected("zone file version differs between its headers");
    at += kHeaderSize;
    time_size = 8;
  }
  const Header& h = *header;
  // This check covers the reads of the whole data block below, which are not checked one by one.
  // Leap second records count towards the size but are not applied.
  if (bytes.size() - at < h.data_size(time_size)) return std::unexpected("zone file data cut short");
  const std::uint8_t* p = bytes.data() + at;

  ZoneRules rules;
  rules.transitions_.reserve(h.timecnt);
  for (std::uint32_t i = 0; i < h.timecnt; ++i) {
    const std::uint8_t* t = p + static_cast<std::size_t>(i) * time_size;
    // The cast to a signed 32-bit value keeps times before 1970 negative when they are widened.
    const std::int64_t when = time_size == 8 ? be64(t) : static_cast<std::int32_t>(be32(t));
    // Times must strictly increase, because offset_at and local_to_unix search them by bisection.
    if (!rules.transitions_.empty() && when <= rules.transitions_.back()) {
      return std::unexpected("zone file transitions out of order");
    }
    rules.transitions_.push_back(when);
  }
  p += static_cast<std::size_t>(h.timecnt) * time_size;
  const std::uint8_t* type_of = p;
  p += h.timecnt;
  struct LocalType {
    std::int32_t offset;
    bool dst;
  };
  std::vector<LocalType> types;
  types.reserve(h.typecnt);
  // Each type takes six bytes: a four-byte offset, a daylight flag and an abbreviation index. The
  // index is checked, but the abbreviation is not kept.
  for (std::uint32_t i = 0; i < h.typecnt; ++i, p += 6) {
    const auto offset = static_cast<std::int32_t>(be32(p));
    if (offset < kMinFileOffset || offset > kMaxFileOffset) return std::unexpected("zone file offset out of range");
    if (p[5] >= h.charcnt) return std::unexpected("zone file abbreviation index out of range");
    types.push_back(LocalType{offset, p[4] != 0});
    rules.max_abs_offset_ = std::max(rules.max_abs_offset_, std::abs(offset));
  }
  rules.offsets_.reserve(h.timecnt);
  for (std::uint32_t i = 0; i < h.timecnt; ++i) {
    // Each transition stores its offset directly, so offsets_ runs parallel to transitions_ and
    // the types are not needed after parsing.
    if (type_of[i] >= h.typecnt) return std::unexpected("zone file type index out of range");
    rules.offsets_.push_back(types[type_of[i]].offset);
  }
  // Before the first transition the first standard type counts, as in the C library.
  const auto standard = std::find_if(types.begin(), types.end(), [](const LocalType& t) { return !t.dst; });
  if (standard != types.end()) {
    rules.offset_before_ = standard->offset;
  } else {
    rules.offset_before_ = h.timecnt > 0 ? rules.offsets_.front() : types.front().offset;
  }
  // With no transitions, offset_before_ serves for all times unless a footer rule is found, and
  // the last type replaces the choice made above.
  if (h.timecnt == 0) rules.offset_before_ = types.back().offset;
  at += static_cast<std::size_t>(h.data_size(time_size));

  // The footer, "\n<rule>\n", rules the times after the last transition. A file whose footer is
  // missing or unreadable keeps its last offset, as a version 1 file does.
  if (time_size == 8 && at < bytes.size() && bytes[at] == '\n') {
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + at + 1, bytes.size() - at - 1);
    const std::size_t newline = rest.find('\n');
    // An empty footer gives no rule, so the last offset goes on.
    if (newline != std::string_view::npos && newline > 0) {
      const auto rule = parse_posix_rule(rest.substr(0, newline));
      if (rule && (!rule->has_dst || rule->days_given)) {
        rules.rule_ = *rule;
        // The rule may use a larger offset than the table does; without widening the limit,
        // local_to_unix could overlook a change near the local time.
        rules.max_abs_offset_ = std::max(rules.max_abs_offset_, std::abs(rule->std_offset));
        if (rule->has_dst) rules.max_abs_offset_ = std::max(rules.max_abs_offset_, std::abs(rule->dst_offset));
      }
    }
  }
  return rules;
}

}  // namespace krev_core::tzif
