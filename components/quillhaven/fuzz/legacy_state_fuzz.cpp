// libFuzzer entry: any bytes, read as a whole state file and as the text of its "app" entry.

#include "quillhaven/db/migrate_ron/legacy_state.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto entry = quillhaven::db::migrate_ron::read_legacy_app_entry(text)) {
    (void)quillhaven::db::migrate_ron::read_legacy_state(*entry);
  }
  if (auto app = quillhaven::db::migrate_ron::read_legacy_state(text); !app) {
    (void)app.error().to_string();
  }
  return 0;
}
