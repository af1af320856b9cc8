// Indented JSON: the compact writer's output re-indented on its way to the sink, two blanks per level,
// ": " after keys and empty containers kept as "[]" and "{}". The compact form has no blanks outside
// strings, so a small state machine over its bytes is enough and no document tree is built.
#include <string>
#include <string_view>

#include "buffered_out.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

namespace quillhaven_viewmodel::replay_export {

namespace {

class IndentingSink final : public ExportSink {
 public:
  explicit IndentingSink(ExportSink& out) : out_(out) {}

  WriteResult write(std::string_view bytes) override {
    for (const char c : bytes) put(c);
    return out_.flush();
  }

  [[nodiscard]] WriteResult finish() { return out_.flush(); }

 private:
  void newline() {
    out_.append('\n');
    for (std::size_t i = 0; i < depth_; ++i) out_.append("  ");
  }

  void put(char c) {
    if (in_string_) {
      out_.append(c);
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      return;
    }
    if (just_opened_) {
      just_opened_ = false;
      if (c == '}' || c == ']') {
        --depth_;
        out_.append(c);
        return;
      }
      newline();
    }
    switch (c) {
      case '{':
      case '[':
        out_.append(c);
        ++depth_;
        just_opened_ = true;
        break;
      case '}':
      case ']':
        if (depth_ > 0) --depth_;
        newline();
        out_.append(c);
        break;
      case ',':
        out_.append(c);
        newline();
        break;
      case ':': out_.append(": "); break;
      case '"':
        in_string_ = true;
        out_.append(c);
        break;
      default: out_.append(c); break;
    }
  }

  detail::BufferedOut out_;
  std::size_t depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool just_opened_ = false;
};

}  // namespace

WriteResult serialize_json_pretty(const ReplayExport& record, ExportSink& out) {
  IndentingSink indenting(out);
  if (auto written = serialize_json(record, indenting); !written) return written;
  return indenting.finish();
}

}  // namespace quillhaven_viewmodel::replay_export
