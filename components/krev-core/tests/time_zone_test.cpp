#include "krev_core/time_zone.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"

extern char** environ;

namespace {

using krev_core::CivilDate;
using krev_core::ScopedTimeZone;
using krev_core::TimeZone;

// What python3 prints for the script.
std::string run_python(const std::string& script) {
  const krev_core::TempDir dir("qh-tz");
  const auto path = dir.path() / "script.py";
  std::ofstream(path) << script;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(("/usr/bin/python3 " + path.string()).c_str(), "r"), &pclose);
  std::string out;
  std::array<char, 65536> buffer{};
  std::size_t n = 0;
  while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// The date and time of day that a count of local seconds since 1970 reads as.
std::pair<CivilDate, std::int64_t> local_clock(std::int64_t local) {
  const std::int64_t days = floor_div(local, 86400);
  return {krev_core::civil_from_days(days), local - days * 86400};
}

// Zones with negative, half-hour and 45-minute offsets, southern and negative daylight saving,
// transitions at negative and 24-hour times, days skipped across the date line and offsets
// changed without daylight saving.
constexpr const char* kZones[] = {
    "UTC",
    "Europe/Berlin",
    "America/New_York",
    "Australia/Lord_Howe",
    "America/Santiago",
    "Asia/Tehran",
    "Africa/Casablanca",
    "Pacific/Apia",
    "America/Godthab",
    "America/Nuuk",
    "Antarctica/Troll",
    "Europe/Dublin",
    "Pacific/Chatham",
    "America/St_Johns",
    "Pacific/Kiritimati",
    "Asia/Kolkata",
};

TEST(TimeZone, GivesTheOffsetsOfPythonZoneinfoFrom1900To2200) {
  // Python samples every zone every few days, finds each change to the second and prints the
  // offsets on both sides ("U zone instant offset") and the instants that local clock readings
  // around it map to with fold=0 ("L zone local-seconds instant").
  std::string zones;
  for (const char* zone : kZones) zones += std::string("'") + zone + "',";
  const std::string out = run_python("ZONES = [" + zones + "]\n" + R"py(
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo
EPOCH = datetime(1970, 1, 1)
START = int(datetime(1900, 1, 1, tzinfo=timezone.utc).timestamp())
END = int(datetime(2200, 1, 1, tzinfo=timezone.utc).timestamp())
STEP = 3 * 86400 + 7 * 3600 + 13
lines = []
for key in ZONES:
    z = ZoneInfo(key)
    def off(t):
        return int(datetime.fromtimestamp(t, z).utcoffset().total_seconds())
    def local(l):
        return int((EPOCH + timedelta(seconds=l)).replace(tzinfo=z).timestamp())
    prev_t, prev = START, off(START)
    lines.append(f"U {key} {START} {prev}")
    t = START + STEP
    while t <= END:
        o = off(t)
        lines.append(f"U {key} {t} {o}")
        if o != prev:
            lo, hi = prev_t, t
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if off(mid) == prev:
                    lo = mid
                else:
                    hi = mid
            after = off(hi)
            lines.append(f"U {key} {lo} {prev}")
            lines.append(f"U {key} {hi} {after}")
            near = {hi + prev - 1, hi + prev, hi + after - 1, hi + after}
            near.update(range(hi + min(prev, after) - 1800, hi + max(prev, after) + 1801, 900))
            for l in sorted(near):
                lines.append(f"L {key} {l} {local(l)}")
        prev_t, prev = t, o
        t += STEP
print("\n".join(lines))
)py");
  std::map<std::string, TimeZone> loaded;
  std::map<std::string, int> changes;
  std::vector<std::string> wrong;
  std::istringstream lines(out);
  std::string kind, name;
  std::int64_t at = 0, want = 0;
  while (lines >> kind >> name >> at >> want) {
    auto found = loaded.find(name);
    if (found == loaded.end()) {
      const auto zone = TimeZone::named(name);
      ASSERT_TRUE(zone.has_value()) << name;
      found = loaded.emplace(name, *zone).first;
    }
    std::int64_t got = 0;
    if (kind == "U") {
      got = found->second.offset_at(at);
    } else {
      ++changes[name];
      const auto [date, of_day] = local_clock(at);
      got = found->second.local_time_to_unix(date, of_day).value_or(-1);
    }
    if (got != want && wrong.size() < 20) {
      wrong.push_back(kind + " " + name + " " + std::to_string(at) + ": " + std::to_string(got) + " not " +
                      std::to_string(want));
    }
  }
  EXPECT_EQ(loaded.size(), std::size(kZones));
  EXPECT_EQ(changes.size(), std::size(kZones) - 1) << "every zone but UTC changes its offset";
  for (const std::string& line : wrong) ADD_FAILURE() << line;
}

// The offsets that glibc's localtime gives (through Python's time module) at instants from 1900 to
// 2200 under each TZ value, one line per value.
std::vector<std::vector<std::int64_t>> glibc_offsets(const std::vector<std::optional<std::string>>& values,
                                                     const std::vector<std::int64_t>& instants) {
  std::string list;
  for (const auto& value : values) list += value ? "'" + *value + "'," : "None,";
  std::string times;
  for (const std::int64_t t : instants) times += std::to_string(t) + ",";
  const std::string out = run_python("VALUES = [" + list + "]\nTIMES = [" + times + "]\n" + R"py(
import os, time
for v in VALUES:
    if v is None:
        os.environ.pop("TZ", None)
    else:
        os.environ["TZ"] = v
    time.tzset()
    print(" ".join(str(time.localtime(t).tm_gmtoff) for t in TIMES))
)py");
  std::vector<std::vector<std::int64_t>> offsets;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    offsets.emplace_back();
    std::int64_t offset = 0;
    while (fields >> offset) offsets.back().push_back(offset);
  }
  return offsets;
}

TEST(TimeZone, ReadsTheTzVariableAsTheCLibraryDoes) {
  struct Case {
    std::optional<std::string> value;
    // glibc computes a rule's changes for the years up to 1970 as if in 1970, so rules are
    // compared from 1971 on.
    bool rule;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false},                               // unset: /etc/localtime
      {"Europe/Berlin", false},                            // a name
      {":America/New_York", false},                        // a name after ':'
      {"/usr/share/zoneinfo/Australia/Lord_Howe", false},  // a path
      {":/usr/share/zoneinfo/America/Santiago", false},
      {"EST5EDT", false},                // a name that also reads as a rule: the file wins
      {"EST5EDT,M3.2.0,M11.1.0", true},  // month-week-day days
      {"CET-1CEST,M3.5.0,M10.5.0/3", true},
      {":<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", true},  // southern, half-hour, quoted names
      {"<+0330>-3:30", true},                           // no daylight saving
      {"AAA3BBB,J59/2,J300/2", true},                   // Julian days, 29 February not counted
      {"AAA3BBB2:30,59/2,299/25", true},                // zero-based days, a time past midnight
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", true},        // a negative time
      {"XXX-2YYY,M3.2.0/-100,M10.5.0/150", true},       // times days away from their day
      {"IST-1GMT0,M10.5.0,M3.5.0/1", true},             // daylight saving behind standard time
      {"Not/A_Zone", false},                            // nothing valid: UTC
      {"", false},
      {":", false},
      {"ABC", false},
      {"garbage!!", false},
  };
  std::vector<std::optional<std::string>> values;
  for (const Case& c : cases) values.push_back(c.value);
  std::vector<std::int64_t> instants;
  for (std::int64_t t = -2208988800; t < 7258118400; t += 37 * 86400 + 3 * 3600 + 17) instants.push_back(t);
  // Every year's end of February and turn of the year, where day counts go wrong.
  for (std::int32_t year = 1971; year < 2200; ++year) {
    instants.push_back(krev_core::days_from_civil({year, 2, 28}) * 86400 + 12 * 3600);
    instants.push_back(krev_core::days_from_civil({year, 12, 31}) * 86400 + 23 * 3600);
  }
  const auto want = glibc_offsets(values, instants);
  ASSERT_EQ(want.size(), cases.size());
  for (std::size_t v = 0; v < cases.size(); ++v) {
    const TimeZone zone = TimeZone::from_tz_variable(cases[v].value);
    const std::string shown = cases[v].value ? "TZ=\"" + *cases[v].value + "\"" : "TZ unset";
    ASSERT_EQ(want[v].size(), instants.size()) << shown;
    int wrong = 0;
    for (std::size_t i = 0; i < instants.size() && wrong < 5; ++i) {
      if (cases[v].rule && instants[i] < 31536000) continue;
      if (zone.offset_at(instants[i]) != want[v][i]) {
        ++wrong;
        ADD_FAILURE() << shown << " at " << instants[i] << ": " << zone.offset_at(instants[i]) << " not " << want[v][i];
      }
    }
  }
}

TEST(TimeZone, NamesTheZoneTheTzVariableSelects) {
  EXPECT_EQ(TimeZone::from_tz_variable(":Europe/Berlin").name(), "Europe/Berlin");
  EXPECT_EQ(TimeZone::from_tz_variable("EST5EDT,M3.2.0,M11.1.0").name(), "EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(TimeZone::from_tz_variable("Not/A_Zone").name(), "UTC");
  // A zone key never leaves the zone folder, whatever the C library does with it.
  EXPECT_FALSE(TimeZone::named("../zoneinfo/Europe/Berlin").has_value());
  EXPECT_FALSE(TimeZone::named("/usr/share/zoneinfo/Europe/Berlin").has_value());
  EXPECT_FALSE(TimeZone::named("Europe").has_value());
  // A rule whose daylight saving ends as the next starts keeps it all year, also in the hours
  // before the start on the UTC clock (which glibc and zoneinfo count as standard time).
  const TimeZone always = TimeZone::from_tz_variable("EST5EDT,0/0,J365/25");
  for (const std::int64_t at : {1704067200LL, 1704085200LL, 1719835200LL, 4102444800LL}) {
    EXPECT_EQ(always.offset_at(at), -4 * 3600) << at;
  }
}

// Zone files made by Python's struct module: a valid version 1 and version 3 file, each compared
// with zoneinfo, and broken ones, which select UTC.
TEST(TimeZone, ReadsZoneFilesAndRejectsBrokenOnes) {
  const krev_core::TempDir dir("qh-tzif");
  ASSERT_FALSE(dir.path().empty());
  const std::string out = run_python("FOLDER = '" + dir.path().string() + "'\n" + R"py(
import struct
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

ABBR = b"LMT\0AAA\0BBB\0"
TYPES = [(3600 + 120, 0, 0), (-3 * 3600, 0, 4), (-2 * 3600, 1, 8)]
TRANS = [-1800000000, 100000000, 120000000, 140000000, 160000000]
IDX = [1, 2, 1, 2, 1]

def header(version, counts):
    return b"TZif" + version + b"\0" * 15 + struct.pack(">6L", *counts)

def block(size, trans=TRANS, idx=IDX, types=TYPES, abbr=ABBR):
    return (struct.pack(">%d%s" % (len(trans), "l" if size == 4 else "q"), *trans) + bytes(idx)
            + b"".join(struct.pack(">lBB", *t) for t in types) + abbr)

def counts(trans=TRANS, types=TYPES, abbr=ABBR, isut=0, isstd=0, leap=0):
    return (isut, isstd, leap, len(trans), len(types), len(abbr))

def v3(footer, **kw):
    c = counts(**{k: v for k, v in kw.items() if k in ("trans", "types", "abbr")})
    b = {k: v for k, v in kw.items() if k in ("trans", "idx", "types", "abbr")}
    return header(b"3", c) + block(4, **b) + header(b"3", c) + block(8, **b) + b"\n" + footer + b"\n"

good = {
    "v1": header(b"\0", counts()) + block(4),
    "v3": v3(b"<-03>3<-02>,M3.5.0/-2,M10.5.0/25"),
}
good_v3 = good["v3"]
broken = {
    "no_types": header(b"\0", counts(types=[])) + block(4, types=[]),
    "type_index": header(b"\0", counts()) + block(4, idx=[1, 2, 3, 2, 1]),
    "abbreviation_index": header(b"\0", counts(types=[(0, 0, 12)])) + block(4, idx=[0] * 5, types=[(0, 0, 12)]),
    "order": header(b"\0", counts()) + block(4, trans=[0, 2, 1, 3, 4]),
    "offset": header(b"\0", counts(types=[(100000, 0, 0)])) + block(4, idx=[0] * 5, types=[(100000, 0, 0)]),
    "indicators": header(b"\0", counts(isut=2)) + block(4) + b"\0\0",
    "counts": header(b"\0", (0, 0, 0, 0xFFFFFFFF, 3, len(ABBR))) + block(4),
    "magic": b"TZiF" + good_v3[4:],
    "version": b"TZif\x01" + good_v3[5:],
}
# Every cut before the footer loses data the header promises.
footer_at = good_v3.rindex(b"\n<")
for cut in range(0, footer_at, 7):
    broken["cut_%d" % cut] = good_v3[:cut]
for name, data in list(good.items()) + list(broken.items()):
    with open(FOLDER + "/" + name, "wb") as f:
        f.write(data)
times = list(range(-2000000000, 4200000000, 9876543)) + [t + d for t in TRANS for d in (-1, 0, 1)]
for name in good:
    with open(FOLDER + "/" + name, "rb") as f:
        z = ZoneInfo.from_file(f)
    print("G", name, " ".join("%d:%d" % (t, datetime.fromtimestamp(t, z).utcoffset().total_seconds()) for t in times))
for name in broken:
    print("B", name)
)py");
  std::istringstream lines(out);
  std::string line;
  int good = 0;
  int broken = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    const std::string path = (dir.path() / name).string();
    const TimeZone zone = TimeZone::from_tz_variable(path);
    if (kind == "B") {
      ++broken;
      EXPECT_EQ(zone.name(), "UTC") << name;
      continue;
    }
    ++good;
    EXPECT_EQ(zone.name(), path);
    std::string pair;
    while (fields >> pair) {
      const std::int64_t at = std::stoll(pair.substr(0, pair.find(':')));
      const std::int64_t want = std::stoll(pair.substr(pair.find(':') + 1));
      EXPECT_EQ(zone.offset_at(at), want) << name << " at " << at;
    }
  }
  EXPECT_EQ(good, 2);
  EXPECT_GT(broken, 10);
}

// The child half of SystemZoneFollowsTheTzVariable: runs only when the parent starts it.
TEST(TimeZoneChild, SystemZoneIsTheExpectedOne) {
  const char* expected = std::getenv("QH_TEST_EXPECTED_ZONE");
  if (expected == nullptr) GTEST_SKIP() << "run by SystemZoneFollowsTheTzVariable";
  EXPECT_EQ(TimeZone::system().name(), expected);
  EXPECT_EQ(TimeZone::system().offset_at(1719835200), 7200);  // 2024-07-01 in Berlin
}

TEST(TimeZone, SystemZoneFollowsTheTzVariable) {
  // This process's zone is fixed at its first use, so a child process gets the variable.
  std::vector<std::string> env = {"TZ=:Europe/Berlin", "QH_TEST_EXPECTED_ZONE=Europe/Berlin"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("TZ=") && !entry.starts_with("QH_TEST_EXPECTED_ZONE=")) env.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=TimeZoneChild.SystemZoneIsTheExpectedOne";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw another zone";
}

TEST(TimeZone, ReadsLocalTimesInTheZone) {
  // Expected seconds from Python's zoneinfo (fold=0, which resolves gaps and overlaps alike).
  struct Case {
    const char* zone;  // null for UTC
    CivilDate date;
    std::int64_t seconds_of_day;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"Europe/Paris", {2026, 12, 15}, 20 * 3600 + 31 * 60 + 7, 1797363067},
      {"Europe/Paris", {2026, 7, 1}, 12 * 3600, 1782900000},
      // 02:30 does not exist on the spring-forward day: the winter offset moves it to 03:30.
      {"Europe/Paris", {2024, 3, 31}, 2 * 3600 + 1800, 1711848600},
      // 02:30 comes twice on the fall-back day: the first one.
      {"Europe/Paris", {2024, 10, 27}, 2 * 3600 + 1800, 1729989000},
      {nullptr, {1970, 1, 1}, 0, 0},
      {nullptr, {2024, 2, 30}, 0, std::nullopt},
      {nullptr, {-9999, 1, 1}, 0, std::nullopt},
      {nullptr, {9999, 12, 30}, 22 * 3600, krev_core::MAX_INSTANT_SECONDS},
      {nullptr, {9999, 12, 30}, 22 * 3600 + 1, std::nullopt},
      {nullptr, {10000, 1, 1}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const TimeZone zone = c.zone != nullptr ? *TimeZone::named(c.zone) : TimeZone::utc();
    EXPECT_EQ(zone.local_time_to_unix(c.date, c.seconds_of_day), c.want)
        << zone.name() << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(TimeZone, PinsAZoneForTheThreadOnly) {
  EXPECT_FALSE(TimeZone::named("Not/A_Zone").has_value());
  const std::string system = TimeZone::system().name();
  {
    const ScopedTimeZone outer(*TimeZone::named("Europe/Paris"));
    {
      const ScopedTimeZone inner(TimeZone::utc());
      EXPECT_EQ(TimeZone::current().name(), "UTC");
    }
    EXPECT_EQ(TimeZone::current().name(), "Europe/Paris");
  }
  EXPECT_EQ(TimeZone::current().name(), system);
}

}  // namespace
