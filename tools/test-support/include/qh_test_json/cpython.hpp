#pragma once
// CPython's json module as an independent oracle for our compact JSON writers.

#include "krev_core/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qh_test {

// The indexes of the texts that CPython does not read back to exactly the same compact text (members in
// the same order, none repeated, the same escapes and number forms). Each text must be one line.
inline std::vector<std::size_t> cpython_json_mismatches(const std::vector<std::string>& texts) {
  krev_core::TempDir dir{"qh-cpy"};
  const auto input = dir.path() / "texts";
  {
    std::ofstream out(input, std::ios::binary);
    for (const auto& t : texts) out << t << '\n';
  }
  const std::string script =
      "import json,sys\n"
      "def pairs(p):\n"
      "  keys=[k for k,_ in p]\n"
      "  assert len(keys)==len(set(keys)), 'repeated key'\n"
      "  return dict(p)\n"
      "for i,line in enumerate(open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]):\n"
      "  try:\n"
      "    ok=json.dumps(json.loads(line,object_pairs_hook=pairs),separators=(',',':'),ensure_ascii=False)==line\n"
      "  except Exception:\n"
      "    ok=False\n"
      "  if not ok: print(i)\n";
  const auto script_file = dir.path() / "check.py";
  std::ofstream(script_file) << script;
  const std::string cmd = "python3 '" + script_file.string() + "' '" + input.string() + "' 2>&1";
  std::vector<std::size_t> bad;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char line[64];
    // Anything but an index (python3 missing, a failing script) counts as a mismatch too.
    while (std::fgets(line, sizeof line, p))
      bad.push_back(line[0] >= '0' && line[0] <= '9' ? std::strtoul(line, nullptr, 10) : texts.size());
    ::pclose(p);
  }
  return bad;
}

}  // namespace qh_test
