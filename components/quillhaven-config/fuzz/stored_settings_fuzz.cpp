// libFuzzer target: any stored settings text gives a value or an error, never a crash. An accepted value
// writes a text that reads back to the same value and writes the same text again (window geometry: the same
// text only, since a number too large for a float reads as infinite and is written as null).
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <class T, bool SAME_VALUE = true>
void round_trip(std::string_view text) {
  using quillhaven_config::db::SettingJson;
  const auto value = SettingJson<T>::decode(text);
  if (!value) return;
  const auto written = SettingJson<T>::encode(*value);
  if (!written) return;  // texts that are not UTF-8 have no stored form
  const auto again = SettingJson<T>::decode(*written);
  if (!again || SettingJson<T>::encode(*again) != written) std::abort();
  if constexpr (SAME_VALUE) {
    if (!(*again == *value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cfg = quillhaven_config::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cfg::stored::parse(text);
  round_trip<cfg::ReplaySettings>(text);
  round_trip<cfg::Token>(text);
  round_trip<cfg::SearchSettings>(text);
  round_trip<cfg::WindowSizes, false>(text);
  round_trip<cfg::ReplaySort>(text);
  round_trip<cfg::SortedBy>(text);
  round_trip<cfg::ClanSortedBy>(text);
  round_trip<cfg::TimePeriod>(text);
  return 0;
}
