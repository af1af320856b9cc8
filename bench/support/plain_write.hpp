#pragma once
// The store benchmarks' baseline: one plain write of the whole buffer under a name, with or without the fsync
// that durability needs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace qh_bench {

template <class Bytes>
void plain_write(const std::filesystem::path& path, const Bytes& bytes, bool durable) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  if (durable) ::fsync(fd);
  ::close(fd);
}

}  // namespace qh_bench
