#pragma once
// The stored JSON forms of the settings values. Enumerations are stored by their exact names; readers are
// strict and their error texts never quote the stored text.

#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven_config::settings {

std::string_view name_of(DataSharingMode value);
std::string_view name_of(Theme value);
std::string_view name_of(CodeIntegrityMode value);
std::string_view name_of(DivisionFilter value);
std::string_view name_of(WindowKind value);
std::string_view name_of(ReplaySortColumn value);
std::string_view name_of(SortOrder value);
std::string_view name_of(WinRateMode value);
std::string_view name_of(CurrentMatchViewMode value);
std::string_view name_of(TimePeriod value);
std::string_view name_of(SortedBy::Field value);
std::string_view name_of(ClanSortedBy::Field value);
std::string_view name_of(PlayerTrackerSubTab value);

}  // namespace quillhaven_config::settings

namespace quillhaven_config::db {

#define QH_SETTING_JSON(T)                                                               \
  template <>                                                                            \
  struct SettingJson<T> {                                                                \
    [[nodiscard]] static std::expected<T, std::string> decode(std::string_view json);    \
    [[nodiscard]] static std::expected<std::string, std::string> encode(const T& value); \
  }

// Enumerations: the JSON string of the name; DataSharingMode, Theme, CodeIntegrityMode and DivisionFilter
// are also read from the one-member object {"Name": null}.
QH_SETTING_JSON(settings::DataSharingMode);
QH_SETTING_JSON(settings::Theme);
QH_SETTING_JSON(settings::CodeIntegrityMode);
QH_SETTING_JSON(settings::DivisionFilter);
QH_SETTING_JSON(settings::WinRateMode);
QH_SETTING_JSON(settings::CurrentMatchViewMode);
QH_SETTING_JSON(settings::TimePeriod);
QH_SETTING_JSON(settings::PlayerTrackerSubTab);
// {"Name":"Asc"}
QH_SETTING_JSON(settings::SortedBy);
QH_SETTING_JSON(settings::ClanSortedBy);
// {"Asc":"ShipClass"}; a bare string is refused.
QH_SETTING_JSON(settings::ReplaySort);
// A JSON string; a path whose text is not valid UTF-8 cannot be encoded.
QH_SETTING_JSON(std::filesystem::path);
// A JSON array of strings in ascending byte order; repeats are read once.
QH_SETTING_JSON(std::set<std::string>);
// The plain forms of the credential-holding records (as older versions stored them).
QH_SETTING_JSON(settings::Token);
QH_SETTING_JSON(std::optional<settings::Token>);
QH_SETTING_JSON(settings::ReplaySettings);
QH_SETTING_JSON(settings::SearchSettings);
// One member per window, named by its kind; a field with a non-finite element is written as null.
QH_SETTING_JSON(settings::WindowSizes);

#undef QH_SETTING_JSON

}  // namespace quillhaven_config::db
