#pragma once
// Test helpers for the encoders: synthetic frames, raw stream files, and ffprobe/ffmpeg runs.

#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace encoder_test {

// A frame that changes with `index`: a sliding gradient with a moving block, like map content in motion.
std::vector<std::uint8_t> synthetic_frame(std::uint32_t width, std::uint32_t height, std::uint32_t index);
// Every pixel the same colour.
std::vector<std::uint8_t> solid_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                      std::uint8_t b);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// AV1 packets in an IVF file (the container ffmpeg reads raw AV1 from).
void write_ivf(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<krev_minimap_renderer::encoder::EncodedPacket>& packets);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs an absolute program path with an argument vector; output goes through files in `scratch`.
RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::filesystem::path& scratch);

// ffprobe's stream fields (key=value) of the first video stream, counting decoded frames.
std::map<std::string, std::string> probe_stream(const std::filesystem::path& file, const std::string& format,
                                                const std::filesystem::path& scratch);
// ffmpeg decodes the whole file; the result's err holds whatever the decoder complained about.
RunResult decode_all(const std::filesystem::path& file, const std::string& format,
                     const std::filesystem::path& scratch);

// The NAL unit types of an Annex B byte stream, in order.
std::vector<int> h264_nal_types(const std::vector<std::uint8_t>& stream);

}  // namespace encoder_test
