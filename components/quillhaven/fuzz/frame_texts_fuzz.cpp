// Map space names and cached-build version texts as the frame shows them.
#include "quillhaven/app/task_results/frame_texts.hpp"
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven::app::task_results;
  if (size < 4) return 0;
  std::uint32_t build = 0;
  std::memcpy(&build, data, 4);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  if (const auto version = parse_version_triplet({build, std::string(text)})) {
    if (version->build != build || build == 0) std::abort();
  }
  // The shown name is never longer than the space name and holds no underscore.
  const std::string shown = quillhaven_viewmodel::tactics::map_display_name(text);
  if (shown.size() > text.size() || shown.find('_') != std::string::npos) std::abort();
  return 0;
}
