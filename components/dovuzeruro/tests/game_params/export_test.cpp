/*
 * Checks the JSON and CBOR exports of parameter records. Small records built in memory pin the
 * exact output, including number forms and omitted fields, and a failing sink shows that write
 * errors reach the caller. The last test loads the sample build through the provider, writes its
 * records to a temporary directory and has Python read both formats and compare them. That test
 * needs the unpacked sample files and a system Python with cbor2.
 */
#include "dovuzeruro/game_params/export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/temp_dir.hpp"
#include "python.hpp"
#include "qh_test_paths/paths.hpp"

namespace dovuzeruro::game_params {
namespace {

namespace fs = std::filesystem;

std::string text_of(const VectorSink& s) { return {s.data.begin(), s.data.end()}; }

std::vector<SharedParam> shared(std::vector<Param> params) {
  std::vector<SharedParam> out;
  for (auto& p : params) out.push_back(std::make_shared<const Param>(std::move(p)));
  return out;
}

TEST(ParamExport, WritesTheDocumentedJsonAndCbor) {
  const auto params = shared({
      Param{GameParamId{7}, "PBXX001", "PBXX001_Fort", std::nullopt, "Neutral", ParamData{Building{5, 0.1F}}},
      Param{GameParamId{1}, "PAUU001", "PAUU001_Unit", ParamSpecies{Species::FireControl}, "Common", ParamData{Unit{}}},
  });
  VectorSink json;
  ASSERT_TRUE(serialize_param_list(params, json).has_value());
  // Key order is part of the expected text, and the float 0.1 must print as 0.1, not with the
  // extra digits of its value widened to double.
  EXPECT_EQ(text_of(json),
            R"([{"id":7,"index":"PBXX001","name":"PBXX001_Fort","species":null,"nation":"Neutral",)"
            R"("data":{"Building":{"level":5,"health":0.1}}},{"id":1,"index":"PAUU001","name":"PAUU001_Unit",)"
            R"("species":{"Known":"FireControl"},"nation":"Common","data":{"Unit":{"uc_type":null}}}])");

  VectorSink empty_json, empty_cbor;
  ASSERT_TRUE(serialize_param_list({}, empty_json).has_value());
  ASSERT_TRUE(serialize_param_list_cbor({}, empty_cbor).has_value());
  EXPECT_EQ(text_of(empty_json), "[]");
  // 0x80 is the CBOR head of an array with no items.
  EXPECT_EQ(empty_cbor.data, std::vector<std::uint8_t>{0x80});

  struct FloatCase {
    float value;
    const char* json;
    std::vector<std::uint8_t> cbor;
  };
  // CBOR uses the shortest float that keeps the value: F9 starts a 16-bit float and FA a 32-bit
  // one. 5.0 fits as F9 45 00, while 0.1F would lose bits and stays at 32. The last value is 2 to
  // the power -24, the smallest positive 16-bit float. JSON has no NaN or infinity, so both become
  // null there.
  const FloatCase floats[] = {
      {5.0F, "5.0", {0xF9, 0x45, 0x00}},
      {1.0F, "1.0", {0xF9, 0x3C, 0x00}},
      {0.1F, "0.1", {0xFA, 0x3D, 0xCC, 0xCC, 0xCD}},
      {-2.5F, "-2.5", {0xF9, 0xC1, 0x00}},
      {std::numeric_limits<float>::quiet_NaN(), "null", {0xF9, 0x7E, 0x00}},
      {std::numeric_limits<float>::infinity(), "null", {0xF9, 0x7C, 0x00}},
      {5.9604645e-8F, "5.9604645e-08", {0xF9, 0x00, 0x01}},
  };
  for (const auto& f : floats) {
    VectorSink j, c;
    ASSERT_TRUE(serialize_param_data(ParamData{Building{1, f.value}}, ExportForm::Json, j).has_value());
    EXPECT_EQ(text_of(j), std::string(R"({"Building":{"level":1,"health":)") + f.json + "}}");
    ASSERT_TRUE(serialize_param_data(ParamData{Building{1, f.value}}, ExportForm::Cbor, c).has_value());
    // Health is the last value in the record, so its encoding is the last bytes of the output; a
    // field added after it would break this comparison.
    const std::vector<std::uint8_t> tail(c.data.end() - static_cast<std::ptrdiff_t>(f.cbor.size()), c.data.end());
    EXPECT_EQ(tail, f.cbor) << f.json;
  }
}

TEST(ParamExport, LeavesOutEmptyMountFields) {
  Vehicle v;
  HullUpgradeConfig cfg;
  cfg.mounts_by_type[ComponentType::Hull] = ComponentMounts{"A_Hull", {Mount{"HP_A", "m.model", {}, {}, {}, {}, {}}}};
  v.config_data = VehicleConfigData{{{"H", cfg}}, {}, {}, {}, {}, {}, {}};
  VectorSink json, cbor;
  ASSERT_TRUE(serialize_param_data(ParamData{v}, ExportForm::Json, json).has_value());
  EXPECT_NE(
      text_of(json).find(
          R"("mounts_by_type":{"hull":{"component_name":"A_Hull","mounts":[{"hp_name":"HP_A","model_path":"m.model"}]}})"),
      std::string::npos)
      << text_of(json);
  ASSERT_TRUE(serialize_param_data(ParamData{v}, ExportForm::Cbor, cbor).has_value());
  // A2 announces a map of two pairs, which proves that the empty fields are missing and not
  // written as null. 67 and 64 are text heads for 7 and 4 bytes. A hex escape in C++ swallows any
  // hex digits that follow, and this literal works because h and H are not hex digits.
  const std::string mount = "\xA2\x67hp_name\x64HP_A";
  EXPECT_NE(text_of(cbor).find(mount), std::string::npos);
}

struct FailingSink final : ByteSink {
  [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t>) override {
    return std::unexpected("disk full");
  }
};

TEST(ParamExport, PassesOnTheSinkError) {
  // Even an empty list has to write its brackets, so the sink is reached.
  FailingSink sink;
  auto r = serialize_param_list({}, sink);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "disk full");
}

TEST(ParamExport, SampleBuildPassesPythonJsonAndCbor2) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  const fs::path root = qh_test_paths::sample_dir() / "unpacked";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).generic_string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  auto provider = GameMetadataProvider::from_vfs(data::BuildVfs(std::make_shared<data::MemoryFs>(files)));
  ASSERT_TRUE(provider.has_value());
  const auto params = (*provider)->params();

  krev_core::TempDir temp;
  const fs::path& dir = temp.path();
  ASSERT_FALSE(dir.empty());
  auto save = [&](const char* name, const VectorSink& s) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data.data()), static_cast<std::streamsize>(s.data.size()));
  };
  VectorSink json, cbor, pretty;
  ASSERT_TRUE(serialize_param_list(params, json).has_value());
  ASSERT_TRUE(serialize_param_list_cbor(params, cbor).has_value());
  ASSERT_TRUE(serialize_param(*params.front(), ExportForm::JsonIndented, pretty).has_value());
  VectorSink first;
  ASSERT_TRUE(serialize_param(*params.front(), ExportForm::Json, first).has_value());
  save("min.json", json);
  save("min.cbor", cbor);
  save("pretty.json", pretty);
  save("first.json", first);

  // cbor2 is a Debian package of the system interpreter.
  const std::string script =
      "import json, math, struct, sys, cbor2\nd = sys.argv[1]\n"
      "raw = open(d + '/min.json', 'rb').read().decode()\n"
      "j = json.loads(raw)\n"
      "assert json.dumps(j, separators=(',', ':'), ensure_ascii=False) == raw\n"
      "c = cbor2.loads(open(d + '/min.cbor', 'rb').read())\n"
      "def norm(v):\n"
      "    if isinstance(v, float):\n"
      "        return struct.unpack('<f', struct.pack('<f', v))[0] if math.isfinite(v) else None\n"
      "    if isinstance(v, dict): return {str(k): norm(x) for k, x in v.items()}\n"
      "    if isinstance(v, list): return [norm(x) for x in v]\n"
      "    return v\n"
      "assert norm(c) == norm(j), 'cbor and json differ'\n"
      "assert json.loads(open(d + '/pretty.json').read()) == json.loads(open(d + "
      "'/first.json').read())\n"
      "assert '\\n  \"id\": ' in open(d + '/pretty.json').read()\n"
      "assert len(j) == " +
      std::to_string(params.size()) + "\nprint('ok')\n";
  // Python parses 0.1 from JSON as a double but gets a 32-bit value from CBOR, so the script
  // rounds finite floats to 32 bits before comparing, and turns NaN and infinity into None to
  // match JSON's null. Dumping the parsed JSON again must give the same text, which checks spacing
  // and number forms.
  auto out = testing::run_python("import sys; sys.argv = ['x', '" + dir.string() + "']\n" + script, "/usr/bin/python3");
  // The script prints ok after its last assert, so a failed check leaves the output different.
  EXPECT_EQ(std::string(out.begin(), out.end()), "ok\n");
}

}  // namespace
}  // namespace dovuzeruro::game_params
