#pragma once
// A file compiled into the program (see qh_embed_files in cmake/QhEmbed.cmake).

#include <string_view>

namespace krev_core {

struct EmbeddedFile {
  std::string_view name;  // the file name without its folder
  std::string_view bytes;
};

}  // namespace krev_core
