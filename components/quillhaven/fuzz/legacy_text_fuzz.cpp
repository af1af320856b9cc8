// libFuzzer target: the legacy notation's reader on any text. The first byte enables extensions; the
// rest is read as one value of any form and as each scalar form.
#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Each form is read from the same text by a fresh reader, so where one read stops or fails has no
// effect on the next. A pass creates the reader, reads one value and calls finish, ending at the
// first step that fails. Values are not compared: errors are normal outcomes.
template <class Read>
void read_one(std::string_view text, const quillhaven::db::migrate_ron::LegacyReadOptions& options, Read read) {
  auto reader = quillhaven::db::migrate_ron::LegacyTextReader::create(text, options);
  // The message is built and dropped so that error formatting runs on arbitrary input too.
  if (!reader) {
    (void)reader.error().to_string();
    return;
  }
  if (auto value = read(*reader); !value) {
    (void)value.error().to_string();
    return;
  }
  if (auto done = reader->finish(); !done) (void)done.error().to_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillhaven::db::migrate_ron::LegacyTextReader;
  // An empty input has no options byte, and size - 1 below would wrap around.
  if (size == 0) return 0;
  // Only the low four bits count: 0xF3 and 0x03 both give 3.
  const quillhaven::db::migrate_ron::LegacyReadOptions options{.extensions = static_cast<std::uint8_t>(data[0] & 0x0F)};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  read_one(text, options, [](LegacyTextReader& r) { return r.skip_value(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_string(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_f32(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_f64(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_i64(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_u64(); });
  read_one(text, options, [](LegacyTextReader& r) { return r.read_identifier(); });
  return 0;
}
