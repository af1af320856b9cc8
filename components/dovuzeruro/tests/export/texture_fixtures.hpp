#pragma once
// DDS files written by Python's struct module, so the reader is checked against headers our own code
// did not make, and the records that scripts print.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../game_params/python.hpp"

namespace texture_fixtures {

using Bytes = std::vector<std::uint8_t>;
using dovuzeruro::game_params::testing::run_python;

// Python: dds(width, height, ...) gives the 128-byte header (and the DX10 header when dx10 is given
// as (format, dimension, misc, array size)); emit(name, *blobs) prints a record.
inline const std::string kPrelude = R"PY(
import struct, sys
def dds(width, height, fourcc=b'', pf_flags=None, bits=0, masks=(0, 0, 0, 0), mips=0, caps2=0, depth=0,
        dx10=None, mip_flag=True, size=124, magic=b'DDS '):
    flags = 0x1007 | (0x20000 if mips and mip_flag else 0) | (0x800000 if depth else 0)
    if dx10 is not None:
        fourcc = b'DX10'
    if isinstance(fourcc, int):
        fourcc = struct.pack('<I', fourcc)
    if pf_flags is None:
        pf_flags = 0x4 if fourcc else 0
    h = struct.pack('<4sIIIIIII44x', magic, size, flags, height, width, 0, depth, mips)
    h += struct.pack('<II4sIIIII', 32, pf_flags, fourcc.ljust(4, b'\0'), bits, *masks)
    h += struct.pack('<IIIII', 0x1000, caps2, 0, 0, 0)
    if dx10 is not None:
        h += struct.pack('<IIIII', dx10[0], dx10[1], dx10[2], dx10[3], 0)
    return h
out = sys.stdout.buffer
def emit(name, *blobs):
    for b in (name.encode(),) + blobs:
        out.write(struct.pack('<Q', len(b)) + b)
)PY";

// The records of emit(): name -> blobs.
inline std::map<std::string, std::vector<Bytes>> run_records(const std::string& script, std::size_t blobs) {
  const Bytes all = run_python(kPrelude + script);
  std::map<std::string, std::vector<Bytes>> out;
  std::size_t at = 0;
  const auto next = [&] {
    if (all.size() - at < 8) throw std::runtime_error("python3 output cut short");
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = n << 8 | all[at + static_cast<std::size_t>(i)];
    at += 8;
    if (all.size() - at < n) throw std::runtime_error("python3 output cut short");
    Bytes b(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return b;
  };
  while (at < all.size()) {
    const Bytes name = next();
    std::vector<Bytes> items;
    for (std::size_t i = 0; i < blobs; ++i) items.push_back(next());
    out.emplace(std::string(name.begin(), name.end()), std::move(items));
  }
  return out;
}

}  // namespace texture_fixtures
