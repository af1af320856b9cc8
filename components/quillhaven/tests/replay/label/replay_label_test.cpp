// The replay label from the metadata date or the file-name date, and its stored sort setting.

#include "quillhaven/replay/label/replay_label.hpp"

#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <gtest/gtest.h>

namespace quillhaven::replay::label {
namespace {

// Sets only the date and the player name, which is why the expected labels below all contain
// "Alpha".
krev_replays::ReplayMeta meta(std::string date) {
  krev_replays::ReplayMeta m;
  m.dateTime = std::move(date);
  m.playerName = "Alpha";
  return m;
}

TEST(ReplayLabel, DateFromMetadataElseFromTheFileName) {
  struct Case {
    std::string date_time;
    // No stem and an empty stem both end the label after the map name.
    std::optional<std::string_view> stem;
    std::string_view label;
  };
  // The metadata date counts only if the whole text is a real date and time: 31 February, 29
  // February 2023, hour 24 and a trailing space are all rejected, while 5.3.2024 1:02:03 is
  // accepted and padded with zeros. The file-name date is taken by its digit layout alone, so
  // 20241399_256199 becomes 2024-13-99_25-61-99. A leading date is cut from the stem even when the
  // metadata date wins, along with one underscore after it, so "__x" leaves "_x". A stem without
  // such a date is appended whole.
  const std::vector<Case> cases{
      {"05.03.2024 21:07:09", "20240305_210709_ship_map", "2024-03-05_21-07-09 - Alpha - Islands - ship_map"},
      {"not a date", "20240305_210709_ship_map", "2024-03-05_21-07-09 - Alpha - Islands - ship_map"},
      {"31.02.2024 10:00:00", "20240305_210709_x", "2024-03-05_21-07-09 - Alpha - Islands - x"},
      {"05.03.2024 24:00:00", "20240305_210709_x", "2024-03-05_21-07-09 - Alpha - Islands - x"},
      {"29.02.2024 10:00:00", "20240305_210709_x", "2024-02-29_10-00-00 - Alpha - Islands - x"},  // metadata wins
      {"29.02.2023 10:00:00", std::nullopt, "Alpha - Islands"},
      {"5.3.2024 1:02:03", std::nullopt, "2024-03-05_01-02-03 - Alpha - Islands"},
      {"05.03.2024 21:07:09 ", std::nullopt, "Alpha - Islands"},
      {"", "my_replay", "Alpha - Islands - my_replay"},
      {"05.03.2024 21:07:09", std::nullopt, "2024-03-05_21-07-09 - Alpha - Islands"},
      {"", "20240305_210709", "2024-03-05_21-07-09 - Alpha - Islands"},
      {"", "20240305_210709x", "2024-03-05_21-07-09 - Alpha - Islands - x"},
      {"", "20240305_210709__x", "2024-03-05_21-07-09 - Alpha - Islands - _x"},
      {"", "20241399_256199_x", "2024-13-99_25-61-99 - Alpha - Islands - x"},
      {"", "2024030_2107091_x", "Alpha - Islands - 2024030_2107091_x"},
      {"", "", "Alpha - Islands"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_replay_timestamp(meta(c.date_time), "Islands", c.stem), c.label)
        << c.date_time << " / " << c.stem.value_or("(none)");
  }
}

TEST(ReplayLabel, FileNamesFromLabelsStayInTheFolder) {
  krev_replays::ReplayMeta m = meta("05.03.2024 21:07:09");
  // Joined unchanged to "/videos", this name would climb out of the folder. The label keeps the
  // slashes, so label_file_path has to deal with them.
  m.playerName = "x/../../../evil";
  const auto label = format_replay_timestamp(m, "Islands", std::nullopt);
  EXPECT_EQ(label, "2024-03-05_21-07-09 - x/../../../evil - Islands");  // shown as it is
  const auto path = label_file_path("/videos", label, ".mp4");
  ASSERT_TRUE(path);
  // The whole label must end up as one file name directly under the folder.
  EXPECT_EQ(path->parent_path(), "/videos");
  EXPECT_EQ(path->filename().string().find('/'), std::string::npos);
  EXPECT_TRUE(path->filename().string().ends_with(".mp4"));
}

TEST(ReplaySortSetting, StoredAsOneMemberObject) {
  using quillhaven_config::db::SettingJson;
  using quillhaven_config::settings::ReplaySort;
  using quillhaven_config::settings::ReplaySortColumn;
  using quillhaven_config::settings::SortOrder;
  // The sort order is the member name and the column its value, so one object with a single member
  // holds both. Decoding reads the order back from the name.
  EXPECT_EQ(SettingJson<ReplaySort>::encode({SortOrder::Desc, ReplaySortColumn::PersonalRating}),
            "{\"Desc\":\"PersonalRating\"}");
  EXPECT_EQ(SettingJson<ReplaySort>::encode({SortOrder::Asc, ReplaySortColumn::Name}), "{\"Asc\":\"Name\"}");
  EXPECT_EQ(SettingJson<ReplaySort>::decode("{\"Desc\":\"DistanceTraveled\"}"),
            (ReplaySort{SortOrder::Desc, ReplaySortColumn::DistanceTraveled}));
}

}  // namespace
}  // namespace quillhaven::replay::label
