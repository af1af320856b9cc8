#include "quillhaven_config/tables/path_text.hpp"

#include "krev_core/utf8.hpp"

namespace quillhaven_config::tables {

std::string path_to_text(const std::filesystem::path& path) { return krev_core::utf8_lossy(path.native()); }

}  // namespace quillhaven_config::tables
