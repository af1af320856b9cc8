#pragma once
// A disk that fills up while it is there: writes that would make a file larger than `bytes` fail (EFBIG, the
// size signal ignored), as they would on a full disk. Restores the process's limit when it goes.

#include <sys/resource.h>

#include <csignal>

namespace qh_test {

class FullDiskBeyond {
 public:
  explicit FullDiskBeyond(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FullDiskBeyond() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FullDiskBeyond(const FullDiskBeyond&) = delete;
  FullDiskBeyond& operator=(const FullDiskBeyond&) = delete;

 private:
  rlimit previous_{};
  void (*previous_signal_)(int);
};

}  // namespace qh_test
