#pragma once
// Fixture tools for the dump tests: catalogues made by gettext's msgfmt and Zstandard copies checked by
// Debian's zstd, so neither is judged by our own code.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../support/files.hpp"

namespace dump_test {

namespace fs = std::filesystem;

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using krev_data_mgr_test::read_file;
using krev_data_mgr_test::write_file;

// A one-message catalogue at `mo`, made by msgfmt.
inline void make_catalogue(const fs::path& mo, std::string_view msgid, std::string_view msgstr) {
  fs::create_directories(mo.parent_path());
  const fs::path po = mo.parent_path() / (mo.filename().string() + ".po");
  std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"" << msgid
                    << "\"\nmsgstr \"" << msgstr << "\"\n";
  const int status = shell("msgfmt -o " + quoted(mo) + " " + quoted(po));
  fs::remove(po);
  if (status != 0) throw std::runtime_error("msgfmt failed for " + mo.string());
}

// True when `frame` is one valid Zstandard frame that decodes to the bytes of `original`.
inline bool zstd_frame_of(const fs::path& link_or_file, const fs::path& original) {
  const fs::path frame = fs::canonical(link_or_file);  // the zstd tool skips symbolic links
  return shell("zstd -q -t " + quoted(frame)) == 0 &&
         shell("zstd -q -dc " + quoted(frame) + " | cmp -s - " + quoted(original)) == 0 &&
         shell("zstd -lv " + quoted(frame) + " 2>/dev/null | grep -q '^# Zstandard Frames: 1$'") == 0;
}

inline std::size_t object_count(const fs::path& cas_root) {
  std::size_t count = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(cas_root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file()) ++count;
  return count;
}

}  // namespace dump_test
