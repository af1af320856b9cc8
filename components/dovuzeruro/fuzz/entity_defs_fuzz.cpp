// libFuzzer target: one XML document read as alias.xml, as entities.xml, and in place of each of those
// and of Vehicle.def in the sample's full set of entity definitions.
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "qh_test_paths/paths.hpp"
#include "tests/rpc/memory_source.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the input through the two single-file parsers, then through the whole loader with the input
// in place of one sample file at a time. The sample files are read from disk once, on first use,
// and later inputs work on copies of that set.
const rpc_test::MemorySource& sample_files() {
  static const rpc_test::MemorySource files = [] {
    rpc_test::MemorySource source;
    const auto root = qh_test_paths::sample_dir() / "unpacked";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "scripts")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // Keys are relative to the unpacked folder with forward slashes, such as
      // scripts/entities.xml. The replacement names below must match this form, or the input would
      // be added beside the sample file instead of replacing it.
      source.files[entry.path().lexically_relative(root).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
    return source;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rpc = dovuzeruro::rpc;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto alias = rpc::parse_alias_xml(bytes, "alias.xml"); !alias) (void)alias.error().to_string();
  if (auto names = rpc::parse_entities_xml(bytes, "entities.xml"); !names) (void)names.error().to_string();
  for (const char* replaced :
       {"scripts/entity_defs/alias.xml", "scripts/entities.xml", "scripts/entity_defs/Vehicle.def"}) {
    // A fresh copy for each round keeps one replacement from carrying over into the next.
    rpc_test::MemorySource files = sample_files();
    files.files[replaced] = std::string(reinterpret_cast<const char*>(data), size);
    if (auto specs = rpc::load_entity_specs(files); !specs) (void)specs.error().to_string();
  }
  return 0;
}
