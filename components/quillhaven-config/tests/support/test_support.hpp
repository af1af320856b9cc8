#pragma once
// Shared helpers of the component's tests: private temporary folders, the sqlite3 shell, captured log events.

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qh_test {

// The core's private temporary folder, its path as a member.
struct TempDir {
  krev_core::TempDir dir{"qh-cfg"};
  std::filesystem::path path = dir.path();
};

// Runs the sqlite3 shell on `db` with `sql` on its standard input; returns its standard output.
inline std::string sqlite3_shell(const std::filesystem::path& db, const std::string& sql) {
  auto script = std::filesystem::path(db).concat(".sql-in");
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fwrite(sql.data(), 1, sql.size(), f);
    std::fclose(f);
  }
  std::string cmd = "sqlite3 -batch '" + db.string() + "' < '" + script.string() + "' 2>&1";
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  std::filesystem::remove(script);
  return out;
}

}  // namespace qh_test
