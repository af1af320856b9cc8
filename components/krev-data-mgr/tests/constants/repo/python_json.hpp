#pragma once
// CPython's json module as the independent judge of the constants repository's JSON texts: whether a text
// is one valid JSON document (and what it holds), and whether it is a valid manifest (and which entries it
// gives). Non-finite numbers, a byte-order mark and invalid UTF-8 are refused on both sides.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"

namespace krev_data_mgr::constants::testing {

// Per text: none when CPython refuses it; otherwise its value in a canonical form: an object as
// {"o": [[name, value], ...]} (a repeated name keeps its first place and last value), an array as
// {"a": [...]}, other values as they are; with `manifest` the entries instead, as [[build, version, patch]].
inline std::vector<std::optional<nlohmann::json>> python_json_verdicts(const std::vector<std::string>& texts,
                                                                       bool manifest) {
  krev_core::TempDir dir{"qh-pyjson"};
  const auto input = dir.path() / "texts";
  {
    std::ofstream out(input, std::ios::binary);
    for (const auto& text : texts) {
      static constexpr char kHex[] = "0123456789abcdef";
      for (const unsigned char c : text) out << kHex[c >> 4] << kHex[c & 15];
      out << '\n';
    }
  }
  const std::string script = R"PY(
import json, math, re, sys
class Obj(list): pass
def refuse(text): raise ValueError(text)
def number(text):
    value = float(text)
    if math.isinf(value): raise ValueError(text)
    return value
def load(data):
    text = data.decode("utf-8")
    if text.startswith("\ufeff"): raise ValueError("bom")
    return json.loads(text, object_pairs_hook=Obj, parse_constant=refuse, parse_float=number)
def canon(v):
    if isinstance(v, Obj):
        seen = {}
        for k, x in v: seen[k] = canon(x)
        return {"o": [[k, x] for k, x in seen.items()]}
    if isinstance(v, list): return {"a": [canon(x) for x in v]}
    return v
def is_number(v): return isinstance(v, (int, float)) and not isinstance(v, bool)
def entry(v):
    if isinstance(v, Obj):
        keys = [k for k, _ in v]
        if keys.count("version") != 1 or keys.count("patch") > 1: return None
        d = dict(v)
        if not isinstance(d["version"], str): return None
        if "patch" in d and not is_number(d["patch"]): return None
        return [d["version"], float(d.get("patch", 0))]
    if isinstance(v, list) and 1 <= len(v) <= 2 and isinstance(v[0], str):
        if len(v) == 2 and not is_number(v[1]): return None
        return [v[0], float(v[1]) if len(v) == 2 else 0.0]
    return None
def manifest(v):
    if not isinstance(v, Obj): raise ValueError("not an object")
    named = {}
    for k, x in v:
        e = entry(x)
        if e is None: raise ValueError("not an entry")
        named[k] = e
    builds = {}
    for k in sorted(named, key=lambda k: k.encode("utf-8")):
        if re.fullmatch(r"\+?[0-9]+", k, re.ASCII) and int(k) <= 0xFFFFFFFF: builds[int(k)] = named[k]
    return [[b] + builds[b] for b in sorted(builds)]
for line in open(sys.argv[1]).read().split("\n")[:-1]:
    try:
        v = load(bytes.fromhex(line))
        out = manifest(v) if sys.argv[2] == "manifest" else canon(v)
        print(json.dumps(out))
    except (ValueError, RecursionError):
        print("no")
)PY";
  const auto script_file = dir.path() / "judge.py";
  std::ofstream(script_file) << script;
  const std::string cmd = "python3 '" + script_file.string() + "' '" + input.string() + "' " +
                          (manifest ? "manifest" : "document") + " 2>&1";
  std::vector<std::optional<nlohmann::json>> verdicts;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    std::string line;
    int c;
    while ((c = std::fgetc(p)) != EOF) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      if (line == "no") {
        verdicts.emplace_back(std::nullopt);
      } else {
        // Anything the script did not mean to print (a traceback) fails the comparison as a non-JSON line.
        verdicts.emplace_back(nlohmann::json::parse(line, nullptr, false));
      }
      line.clear();
    }
    ::pclose(p);
  }
  return verdicts;
}

}  // namespace krev_data_mgr::constants::testing
