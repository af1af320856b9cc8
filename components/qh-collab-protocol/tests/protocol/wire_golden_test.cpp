// The wire against fixed golden frames, and against a Python reader written from docs/formats/collab-wire.md.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "corpus.hpp"
#include "krev_core/temp_dir.hpp"
#include "protocol/wire.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"

namespace qh_collab_protocol::protocol {
namespace {

namespace fs = std::filesystem;
namespace ka = krev_core::archive;
using nlohmann::json;

// These five traits tell `dump` at compile time whether a type is some instance of a template,
// which is_same cannot ask without naming the arguments. The general case is false and the partial
// specialization matches.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

// JSON has no NaN or infinity, and decimal text could blur a bit difference, so floats travel as
// hex. 1.0F becomes "f32:3f800000"; `digits` pads with zeros to 8 or 16 places.
std::string bits_text(const char* kind, std::uint64_t bits, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s:%0*llx", kind, digits, static_cast<unsigned long long>(bits));
  return buffer;
}

// The value as the Python reader gives it: records by field name, variants as {tag, value}, floats as bits.
template <class T>
json dump(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (std::is_same_v<T, float>) {
    return bits_text("f32", std::bit_cast<std::uint32_t>(v), 8);
  } else if constexpr (std::is_same_v<T, double>) {
    return bits_text("f64", std::bit_cast<std::uint64_t>(v), 16);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::uint64_t>(v);
  } else if constexpr (std::is_integral_v<T>) {
    return v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Writing the JSON out throws on text that is not valid UTF-8, so corpus strings must be
    // valid.
    return v;
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return nullptr;
  } else if constexpr (std::is_same_v<T, krev_core::GameParamId>) {
    return v.value();
  } else if constexpr (std::is_same_v<T, dovuzeruro::rpc::DeathReason>) {
    // Not a std::variant, but given the same tag and value form: 0 with the number of a known
    // reason, 1 with the name of any other.
    if (auto kind = v.known()) return json{{"tag", 0}, {"value", static_cast<int>(*kind)}};
    return json{{"tag", 1}, {"value", std::string(v.name())}};
  } else if constexpr (std::is_same_v<T, DrawCommand> || std::is_same_v<T, CollabMessage>) {
    // Both keep their variant in a member; unwrapping it here adds no extra level to the JSON.
    return dump(v.value);
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    // Starting from an array makes an empty list [] instead of null.
    json out = json::array();
    for (const auto& item : v) out.push_back(dump(item));
    return out;
  } else if constexpr (IsOptional<T>::value) {
    return v ? dump(*v) : json(nullptr);
  } else if constexpr (IsVariant<T>::value) {
    // The tag is the alternative's zero-based place in the variant, so reordering alternatives
    // changes it.
    return std::visit([&](const auto& alt) { return json{{"tag", v.index()}, {"value", dump(alt)}}; }, v);
  } else if constexpr (ka::Record<T>) {
    json out = json::object();
    // Visits the archive's own field table, so a field listed there appears here without further
    // work.
    std::apply([&](const auto&... field) { ((out[field.name] = dump(v.*(field.ptr))), ...); },
               ka::RecordFields<T>::fields);
    return out;
  } else {
    // A type with data but no branch above stops the build instead of being dumped as an empty
    // object.
    static_assert(std::is_empty_v<T>, "a type without fields");
    return json::object();
  }
}

fs::path golden_dir() { return qh_test_paths::source_dir() / "components/qh-collab-protocol/tests/protocol/golden"; }

// A file that cannot be opened yields no bytes, which the tests then report as a mismatch or an
// empty golden.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(WireGolden, EncodingGivesTheGoldenFrames) {
  // QH_UPDATE_GOLDEN=1 rewrites them after a deliberate change of the wire (and of its page).
  const bool update = std::getenv("QH_UPDATE_GOLDEN") != nullptr;
  for (const auto& entry : test::message_corpus()) {
    SCOPED_TRACE(entry.name);
    const auto frame = encode_message(entry.message).value();
    const auto path = golden_dir() / (entry.name + ".bin");
    // Written before the comparison, so an updating run also checks what reached the disk. The
    // variable's mere presence counts; even a value of 0 rewrites.
    if (update) write_file(path, frame);
    EXPECT_EQ(read_file(path), frame);
  }
}

// Puts each golden frame beside the JSON of its message under the same stem, then lets the Python
// reader compare the pairs.
TEST(WireGolden, APythonReaderWrittenFromTheFormatPageReadsEveryGoldenFrame) {
  krev_core::TempDir dir("qh-collab-wire");
  std::size_t written = 0;
  for (const auto& entry : test::message_corpus()) {
    const auto golden = read_file(golden_dir() / (entry.name + ".bin"));
    ASSERT_FALSE(golden.empty()) << entry.name;
    write_file(dir.path() / (entry.name + ".bin"), golden);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python starts.
    std::ofstream(dir.path() / (entry.name + ".json")) << dump(entry.message).dump();
    ++written;
  }
  const auto source = qh_test_paths::source_dir();
  // The test builds the line from its own paths; the reader's whole output shows on a mismatch.
  const auto out = qh_test::shell_output(
      "/usr/bin/python3 '" + (source / "components/qh-collab-protocol/tests/protocol/wire_reader.py").string() +
      "' '" + (source / "docs/formats/collab-wire.md").string() + "' check '" + dir.path().string() + "' 2>&1");
  // The count shows that no frame was skipped, and as stderr is merged in, a Python traceback
  // fails the comparison too.
  EXPECT_EQ(out, std::to_string(written) + " frames read, 0 mismatches\n");
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
