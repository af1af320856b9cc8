#pragma once
// The sqlite3 shell's output for one script against a database, to read back what our writer stored.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qh_test {

// The script goes in a file beside the database, so no quoting stands between the two; errors are part of the
// output; trailing newlines are removed.
inline std::string sqlite_shell(const std::filesystem::path& db, const std::string& sql) {
  const auto script = db.parent_path() / "statement.sql";
  std::ofstream(script) << sql << ";\n";
  const std::string command = "sqlite3 '" + db.string() + "' < '" + script.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 256> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace qh_test
