#pragma once
// Collects small pieces into writes of up to 8 KiB; after the first failed write it keeps the error and
// writes nothing more.

#include <string>
#include <string_view>

#include "quillhaven_viewmodel/replay_export/writers.hpp"

namespace quillhaven_viewmodel::replay_export::detail {

class BufferedOut {
 public:
  static constexpr std::size_t kCapacity = 8192;
  explicit BufferedOut(ExportSink& sink) : sink_(sink) { buffer_.reserve(kCapacity); }

  void append(std::string_view bytes) {
    if (!result_) return;
    if (buffer_.size() + bytes.size() > kCapacity) (void)flush();
    if (!result_) return;
    if (bytes.size() >= kCapacity) {
      result_ = sink_.write(bytes);
      return;
    }
    buffer_.append(bytes);
  }
  void append(char c) { append(std::string_view(&c, 1)); }

  [[nodiscard]] WriteResult flush() {
    if (result_ && !buffer_.empty()) result_ = sink_.write(buffer_);
    buffer_.clear();
    return result_;
  }
  bool failed() const { return !result_.has_value(); }

 private:
  ExportSink& sink_;
  std::string buffer_;
  WriteResult result_{};
};

}  // namespace quillhaven_viewmodel::replay_export::detail
