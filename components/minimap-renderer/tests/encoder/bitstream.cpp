/*
 * Makes repeatable RGB test frames, puts encoder output on disk and has ffprobe and ffmpeg judge
 * it. Packets or stream bytes go into a file first; the probing and decoding helpers then pass its
 * path to run, which sends the child's output to two files in the scratch directory and reads them
 * back once the child has ended. Those two file names are fixed, so runs that share a scratch
 * directory must follow one another. The NAL unit scan works on bytes in memory and starts no
 * process.
 */
#include "bitstream.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace encoder_test {
namespace {

// Writes the low byte first and drops what lies above the asked width: 320 in 2 bytes gives 0x40,
// 0x01. The count must not pass 8, since a 64-bit value cannot be shifted further.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<std::uint8_t> synthetic_frame(std::uint32_t width, std::uint32_t height, std::uint32_t index) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  // The modulus keeps the 16-pixel block inside the frame: at width 64, index 7 gives 49 % 48 = 1.
  // A frame of 16 pixels or less uses modulus 1, which avoids dividing by zero and pins the block
  // to the edge.
  const std::uint32_t block_x = (index * 7) % (width > 16 ? width - 16 : 1);
  const std::uint32_t block_y = (index * 5) % (height > 16 ? height - 16 : 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
      const bool in_block = x >= block_x && x < block_x + 16 && y >= block_y && y < block_y + 16;
      // The background stays within 30 to 93 in red, 40 to 87 in green and 60 or 90 in blue, so
      // the casts never wrap and the block stands out.
      p[0] = in_block ? 254 : static_cast<std::uint8_t>(30 + (x + index * 3) % 64);
      p[1] = in_block ? 77 : static_cast<std::uint8_t>(40 + (y + x / 2) % 48);
      p[2] = in_block ? 42 : static_cast<std::uint8_t>(60 + ((x / 32 + y / 32) % 2) * 30);
    }
  }
  return rgb;
}

std::vector<std::uint8_t> solid_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                      std::uint8_t b) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return rgb;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_ivf(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<krev_minimap_renderer::encoder::EncodedPacket>& packets) {
  using krev_minimap_renderer::encoder::EncodedPacket;
  // The fields up to the loop add up to the 32 bytes that the header size field announces; adding
  // or resizing one shifts the first packet.
  std::vector<std::uint8_t> out = {'D', 'K', 'I', 'F'};
  put_le(out, 0, 2);   // version
  put_le(out, 32, 2);  // header size
  out.insert(out.end(), {'A', 'V', '0', '1'});
  put_le(out, width, 2);
  put_le(out, height, 2);
  put_le(out, 30, 4);  // time base 1/30
  put_le(out, 1, 4);
  put_le(out, packets.size(), 4);
  put_le(out, 0, 4);
  for (const auto& packet : packets) {
    // Packets must hold the Timed alternative, else std::get throws. Its data follows a 12-byte
    // header of size and frame number.
    const auto& timed = std::get<EncodedPacket::Timed>(packet.value);
    put_le(out, timed.data.size(), 4);
    put_le(out, timed.frame_number, 8);
    out.insert(out.end(), timed.data.begin(), timed.data.end());
  }
  write_file(path, out);
}

RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::filesystem::path& scratch) {
  const auto out_path = scratch / "run.out";
  const auto err_path = scratch / "run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty standard input the child cannot wait for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> text{program.string()};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of text, so text must not change until the spawn is
  // done.
  for (auto& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunResult result;
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A signal can interrupt waitpid before the child ends, so the call is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal gives -1, the same value that stays in place when the spawn
    // fails.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

std::map<std::string, std::string> probe_stream(const std::filesystem::path& file, const std::string& format,
                                                const std::filesystem::path& scratch) {
  const RunResult probed =
      run("/usr/bin/ffprobe",
          {"-v", "error", "-f", format, "-count_frames", "-select_streams", "v:0", "-show_entries",
           "stream=codec_name,width,height,nb_read_frames,color_range,color_space,color_primaries,color_transfer",
           "-of", "default=noprint_wrappers=1", file.string()},
          scratch);
  std::map<std::string, std::string> fields;
  std::istringstream lines(probed.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    // Splits at the first '=', so a value may contain more of them; lines without one are skipped.
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (probed.exit_code != 0) fields["error"] = probed.err;
  return fields;
}

RunResult decode_all(const std::filesystem::path& file, const std::string& format,
                     const std::filesystem::path& scratch) {
  // The null output discards the decoded frames, and at this log level a decode without errors
  // leaves err empty.
  return run("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-f", format, "-i", file.string(), "-f", "null", "-"},
             scratch);
}

std::vector<int> h264_nal_types(const std::vector<std::uint8_t>& stream) {
  std::vector<int> types;
  // The bound leaves room for the byte after the start code, and an empty stream gives no types. A
  // four-byte start code matches from its second zero.
  for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      // The low five bits are the type: 0x67 gives 7, 0x68 gives 8, 0x65 gives 5.
      types.push_back(stream[i + 3] & 0x1F);
      i += 2;
    }
  }
  return types;
}

}  // namespace encoder_test
