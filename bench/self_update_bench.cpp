// The self-update's hot paths: the archive digest against OpenSSL's streaming SHA-256, the extraction against
// libzip reading the program entry alone, and one headless frame of the update window.
#include "headless_imgui.hpp"
#include "integrations/self_update/digest.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"
#include "quillhaven/ui/update_window/update_window.hpp"
#include "support/interleaved.hpp"
#include "support/random_bytes.hpp"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

namespace su = quillhaven::integrations::self_update;
namespace fs = std::filesystem;

// Gives the reference digest as lowercase hex. The benchmark compares this string with the
// subject's before timing, so both must agree character for character.
std::string openssl_sha256_hex(const std::string& data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    // std::min cuts the last step to what is left: 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB.
    // Empty data makes no update at all, and the final call then yields the digest of the empty
    // message.
    EVP_DigestUpdate(ctx.get(), data.data() + at, std::min(kChunk, data.size() - at));
  }
  // The buffer has room for the longest digest OpenSSL makes; SHA-256 fills 32 bytes of it, so the
  // loop below must stop at length and not at the buffer's size.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xA7 becomes 'a', then '7'.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

void BM_ArchiveDigestAgainstOpenSsl(benchmark::State& state) {
  const std::string archive = qh_bench::random_bytes(64 << 20, 7);
  // Checked once before the timing, because a speed comparison means nothing if the two sides
  // compute different things.
  if (su::detail::sha256_hex(archive) != openssl_sha256_hex(archive)) {
    state.SkipWithError("the digests differ");
    return;
  }
  qh_bench::interleaved(
      state, 1, [&] { benchmark::DoNotOptimize(su::detail::sha256_hex(archive)); },
      [&] { benchmark::DoNotOptimize(openssl_sha256_hex(archive)); });
  // Counts the 64 MiB archive once per iteration, so the 12 fixed iterations add up to 768 MiB. It
  // does not count the second digest's pass over the same bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_ArchiveDigestAgainstOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// An archive as a release holds it: a 32 MiB program that deflates somewhat, and its texts.
std::string release_archive(const fs::path& folder) {
  const fs::path path = folder / "release.zip";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The random half hardly shrinks under deflate while the run of one letter nearly vanishes, so
  // the inflating side meets both kinds of data within one entry.
  std::string program = qh_bench::random_bytes(16 << 20, 3);
  program += std::string(16 << 20, 'Q');
  // The final 0 leaves the buffer with the caller. libzip reads it only when the archive is
  // closed, so program and licence must both stay alive and unchanged until zip_close.
  zip_source_t* source = zip_source_buffer(zip, program.data(), program.size(), 0);
  // The libzip readers below open the entry by this exact name, so a change here has to be made in
  // them too.
  zip_file_add(zip, "Quillhaven-1.0.7/quillhaven.exe", source, ZIP_FL_OVERWRITE);
  const std::string licence = "licence du clan\n";
  zip_file_add(zip, "LICENSE", zip_source_buffer(zip, licence.data(), licence.size(), 0), ZIP_FL_OVERWRITE);
  // The compression and the writing to disk happen here; the file can be read back only after this
  // call.
  zip_close(zip);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Inflates the entry into one reused buffer and drops the bytes. The returned total gives the
// caller a value to keep, so the work has a visible result.
std::size_t libzip_read_program(const std::string& archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  // On success the archive takes over the source, which is why only the archive is released at the
  // end. The source still points into the caller's string, which must outlive it.
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  zip_file_t* file = zip_fopen(zip, "Quillhaven-1.0.7/quillhaven.exe", 0);
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  // zip_fread returns 0 at the end of the entry and a negative number on an error, and either ends
  // the loop. The 32 MiB program takes at least 512 reads of 64 KiB.
  for (zip_int64_t n; (n = zip_fread(file, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
  zip_fclose(file);
  // Closes the archive without writing anything back; the entry's handle is closed before it.
  zip_discard(zip);
  return total;
}

// The same entry read by libzip and written to a file with plain writes: what any extraction does at least.
std::size_t libzip_write_program(const std::string& archive, const fs::path& target) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  zip_file_t* file = zip_fopen(zip, "Quillhaven-1.0.7/quillhaven.exe", 0);
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  std::FILE* out = std::fopen(target.c_str(), "wb");
  for (zip_int64_t n; (n = zip_fread(file, buffer.data(), buffer.size())) > 0;) {
    // Adds what fwrite reports as written, not what was read.
    total += std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out);
  }
  std::fclose(out);
  zip_fclose(file);
  zip_discard(zip);
  return total;
}

// Both sides inflate the program and put it on disk in the same temporary folder, so storage costs
// fall on each of them.
void BM_ExtractionAgainstLibzipWritingTheEntry(benchmark::State& state) {
  krev_core::TempDir folder("qh-bench-update");
  const std::string archive = release_archive(folder.path());
  const fs::path work = folder.path() / "work";
  const fs::path plain = folder.path() / "plain.exe";
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto extracted = su::extract_update_archive(archive, work);
        benchmark::DoNotOptimize(extracted);
        // The error_code overload keeps a failed removal from throwing out of the timed callable.
        // The removal itself is part of what the callable does, as on the other side.
        std::error_code ec;
        fs::remove_all(work, ec);
      },
      [&] {
        benchmark::DoNotOptimize(libzip_write_program(archive, plain));
        std::error_code ec;
        fs::remove(plain, ec);
      });
}
BENCHMARK(BM_ExtractionAgainstLibzipWritingTheEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// Here only the extraction writes to disk, so its ratio also carries the cost of creating, writing
// and removing files. Read it beside the previous benchmark to tell that cost from the inflating.
void BM_ExtractionAgainstLibzipReadAlone(benchmark::State& state) {
  krev_core::TempDir folder("qh-bench-update");
  const std::string archive = release_archive(folder.path());
  const fs::path work = folder.path() / "work";
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto extracted = su::extract_update_archive(archive, work);
        benchmark::DoNotOptimize(extracted);
        std::error_code ec;
        fs::remove_all(work, ec);
      },
      [&] { benchmark::DoNotOptimize(libzip_read_program(archive)); });
}
BENCHMARK(BM_ExtractionAgainstLibzipReadAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// One frame of the window offering an update with notes, its state copied from the process-wide slot.
void BM_UpdateWindowFrame(benchmark::State& state) {
  qh_test::HeadlessImGui imgui;
  std::string notes;
  for (int i = 0; i < 40; ++i) notes += "- correction " + std::to_string(i) + " de la carte du clan\n";
  su::SelfUpdateSlot slot{su::UpdateState{su::UpdateState::Available{{"1.0.7", "maj.zip", "ab", "cd", notes}}}};
  quillhaven::ui::update_window::UpdateWindowPorts ports;
  // The callable holds the slot by reference and copies its state, notes included, whenever it is
  // called; the slot must therefore outlive the ports.
  ports.state = [&] { return slot.copy(); };
  bool cleaned = true, open = true;
  for (auto _ : state) {
    imgui.frame([&] { quillhaven::ui::update_window::show_update_notice(ports, cleaned, open); });
  }
}
BENCHMARK(BM_UpdateWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
