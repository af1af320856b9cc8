/*
 * Exercises the self-updater from its single steps up to whole check, install and restart runs.
 * Scripts make signed fixtures, UpdateServer hands them out over loopback HTTP, and test_context
 * points a job at that server, at a program file in a temporary folder and at the slot that
 * receives the resulting state. The jobs are called directly on the test's thread, so the slot can
 * be read as soon as they return. A test usually alters the fixture after building it and before
 * running the job, to provoke one outcome. Texts are worded when they are read, so a test that
 * compares French words has to keep a LocaleScope alive around the comparison.
 */
#include "quillhaven/integrations/self_update/self_update.hpp"

#include "../../support/files.hpp"
#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/data/network/http_clients.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

using namespace quillhaven::integrations::self_update;
namespace fs = std::filesystem;

namespace {

using qh_test::read_file;

// The scripts and the test key are read from the source tree, so that tree has to be present when
// the tests run.
const fs::path kScripts = qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/self_update";

// Overwrites an existing file and keeps its mode, since opening a file does not recreate it. The
// parent folder has to exist, and a failed open goes unreported here.
void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// On failure ASSERT returns from this helper only: the test is marked as failed, but its caller
// carries on with the next line.
void run_script(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A signed update made by the openssl CLI and Python, served from 127.0.0.1.
struct UpdateServer {
  // The folder, texts and settings are declared before the server, whose handler reads them
  // through `this`. Members are destroyed in reverse order, so the server ends while they still
  // exist. The captured pointer also means that the object has to stay where it was built.
  krev_core::TempDir dir{"qh-update-fixture"};
  // Read anew for each request, so a test can change it between two jobs and the next fetch gets
  // the new text.
  std::string manifest_json;
  // The bytes as the script made them, kept apart from served_archive so that a test can hand out
  // an altered copy.
  std::string archive;
  std::string key;
  std::string served_archive;  // what the server hands out as the archive
  // Status of the version file only; requests for the archive do not look at it.
  int manifest_status = 200;
  std::string archive_moved_to;  // when set, the archive answers 302 with this address
  qh_test::LocalHttpServer server{[this](const qh_test::HttpRequest& request) {
    // Tested first because the version file's path also begins with "/telechargement/" and would
    // otherwise be answered with the archive.
    if (request.target == std::string(VERSION_FILE_PATH)) return qh_test::HttpReply{manifest_status, manifest_json};
    if (request.target.starts_with("/telechargement/") && !archive_moved_to.empty()) {
      return qh_test::HttpReply{302, "", "text/plain", archive_moved_to};
    }
    // The file name is not compared: whatever zip name a manifest carries, the same bytes are
    // served for it in this folder.
    if (request.target.starts_with("/telechargement/")) return qh_test::HttpReply{200, served_archive};
    // The place a redirect points to. It really serves the archive, so a client that followed the
    // redirect would succeed and show up in the request list.
    if (request.target == "/ailleurs/maj.zip") return qh_test::HttpReply{200, served_archive};
    return qh_test::HttpReply{404, ""};
  }};

  // `member` is the program's path inside the zip. Passing "other.exe" or "../quillhaven.exe"
  // gives a correctly signed archive from which no program can be taken.
  UpdateServer(const std::string& version, const std::string& zip_name, const std::string& member = "quillhaven.exe") {
    // Signed with the test key, whose public half the test build is configured with.
    fs::copy_file(kScripts / "test_signing_key.pem", dir.path() / "key.pem");
    // The script is given only the folder, so the key has to be copied there beforehand, and the
    // three results are read from there afterwards.
    run_script("sh '" + (kScripts / "make_update_fixture.sh").string() + "' '" + dir.path().string() + "' '" + version +
               "' '" + zip_name + "' '" + member + "'");
    manifest_json = read_file(dir.path() / "manifest.json");
    archive = served_archive = read_file(dir.path() / "archive.zip");
    key = read_file(dir.path() / "key.hex");
  }
  // Parses the current manifest_json on each call and dereferences the result without a check, so
  // it may be called only while that text is a valid version file.
  Manifest manifest() const { return *parse_manifest(manifest_json); }
  std::string url() const { return server.url(std::string(VERSION_FILE_PATH)); }
  // Counts any target other than the version file's exact path, so an archive asked for under an
  // unexpected name is noticed too.
  bool archive_requested() const {
    for (const auto& r : server.requests()) {
      if (r.target != VERSION_FILE_PATH) return true;
    }
    return false;
  }
};

// Works on a copy of the state, which keeps the pointer valid while the text is made. Any state
// but Failed gives "<not failed>", so one comparison checks both the state and its words.
std::string failed_text(SelfUpdateSlot& slot) {
  auto state = slot.copy();
  auto* failed = std::get_if<UpdateState::Failed>(&state.value);
  return failed ? failed->shown() : "<not failed>";
}

// The address and the key are copied into the context, while the slot is only pointed to and has
// to outlive the jobs. Later changes to the served manifest still take effect, because they are
// read through the server.
UpdateContext test_context(const UpdateServer& update, SelfUpdateSlot& slot, const fs::path& program,
                           const fs::path& temp) {
  UpdateContext context;
  context.version_file_url = update.url();
  context.verifying_key = update.key;  // the tests' key, whatever key the build was configured with
  context.state = &slot;
  // Captured by value: some callers pass a literal such as "/nonexistent", and the path made from
  // it is gone before the job calls this function.
  context.program_path = [program]() -> std::expected<fs::path, std::string> { return program; };
  context.temp_folder = [temp] { return temp; };
  return context;
}

// Compares only the fixed start of the names that work_folder_name makes, since the process number
// and time behind it are not known here. Subfolders are not searched.
bool work_folder_left(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("quillhaven-qrv-maj-")) return true;
  }
  return false;
}

// Signatures made by python3-cryptography, and the crafted ones a lenient verifier takes.
const nlohmann::json& vectors() {
  // The function is called on the spot and its result kept in a static, so the script runs once,
  // on first use. The temporary folder is needed only until the JSON has been parsed.
  static const nlohmann::json loaded = [] {
    krev_core::TempDir dir{"qh-update-vectors"};
    const fs::path out = dir.path() / "vectors.json";
    run_script("/usr/bin/python3 '" + (kScripts / "signature_vectors.py").string() + "' '" + out.string() + "'");
    return nlohmann::json::parse(read_file(out));
  }();
  return loaded;
}

std::string text(const nlohmann::json& value) { return value.get<std::string>(); }

// The signature is the only field a caller chooses, so a refusal can be put down to it or to the
// key used with it.
Manifest vector_manifest(const std::string& signature) {
  const auto& v = vectors();
  return {text(v["version"]), text(v["zip"]), text(v["sha256"]), signature, "notes are not signed"};
}

// The same text is expected whether the signature is absent, malformed or simply wrong. It is the
// French wording and needs a French LocaleScope.
constexpr std::string_view kRefused = "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé";

}  // namespace

// An unknown member such as "autre" is skipped and absent notes become an empty string, while the
// other four fields are required. Blanks around the object are accepted, but other text after it
// is a fault.
TEST(UpdateManifest, ReadsTheObjectAndNamesEachFault) {
  auto plain = parse_manifest(R"({"zip":"a.zip","version":"1.0.7","sha256":"ab","signature":"cd","autre":{"x":[1]}})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, (Manifest{"1.0.7", "a.zip", "ab", "cd", ""}));
  auto noted =
      parse_manifest(" {\"version\":\"v\",\"zip\":\"z\",\"sha256\":\"s\",\"signature\":\"g\",\"notes\":\"n\"} \n");
  ASSERT_TRUE(noted) << noted.error();
  EXPECT_EQ(noted->notes, "n");

  struct Case {
    const char* json;
    // A part of the expected message, looked up with find, so the words around it are not pinned.
    const char* fault;
  };
  const Case cases[] = {
      {"{\"version\":\"1\",\"zip\":\"a.zip\",\"sha256\":\"ab\",\"notes\":\"\"}", "missing field `signature` at line 1"},
      {"{\"version\":\"1\",\n\"version\":\"2\",\"zip\":\"z\",\"sha256\":\"s\",\"signature\":\"g\"}",
       "duplicate field `version` at line 2"},
      {R"({"version":"1","zip":7,"sha256":"s","signature":"g"})", "invalid type: integer, expected a string at line 1"},
      {R"({"version":"1","zip":"z","sha256":"s","signature":"g"} x)", "expected end of input"},
      {R"(["1","z","s","g","n"])", "invalid type: sequence, expected struct Manifest"},
      {"42", "invalid type: integer, expected struct Manifest"},
      {"{\"version\":", "line 1, column 12"},
  };
  for (const auto& c : cases) {
    auto read = parse_manifest(c.json);
    ASSERT_FALSE(read) << c.json;
    EXPECT_NE(read.error().find(c.fault), std::string::npos) << c.json << " gave " << read.error();
  }
}

TEST(UpdateSignature, StatementIsTheFourLinesAndStrictEd25519Holds) {
  const qh_test::LocaleScope french("fr");
  const auto& v = vectors();
  const Manifest manifest = vector_manifest(text(v["good"]));
  // The statement ends with a line feed too. The version in the vectors begins with a blank and is
  // taken over untrimmed, which gives "version= 1.0.7"; a signer has to produce the very same
  // bytes.
  EXPECT_EQ(signed_update_statement(manifest),
            "Quillhaven-QRV maj v1\nversion= 1.0.7\nzip=Quillhaven-1.0.7.zip\n"
            "sha256=abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789\n");
  EXPECT_TRUE(verify_update_signature(manifest, v["key"].get<std::string>()));
  // White space around the key and the signature does not matter.
  EXPECT_TRUE(verify_update_signature(vector_manifest("\n" + v["good"].get<std::string>() + " \t"),
                                      "\u00a0" + v["key"].get<std::string>() + "\n"));

  struct Case {
    const char* name;
    std::string signature;
    std::string key;
  };
  const std::string good = text(v["good"]);
  // S + L satisfies the same equation as S because L is the order of the base point, so only a
  // range test on S refuses it. A signature is 64 bytes, thus 128 digits: 126 and 130 have the
  // wrong length, while 126 digits and the two-byte letter make 128 bytes again and fail on the
  // character.
  const Case refused[] = {
      {"S + L", text(v["s_plus_l"]), text(v["key"])},
      {"small-order R", text(v["small_r"]), text(v["key"])},
      {"small-order key", text(v["small_key_sig"]), text(v["small_key"])},
      {"another key's signature", text(v["other_key_sig"]), text(v["key"])},
      {"empty", "", text(v["key"])},
      {"126 digits", good.substr(0, 126), text(v["key"])},
      {"130 digits", good + "00", text(v["key"])},
      {"not hexadecimal", good.substr(0, 127) + "g", text(v["key"])},
      {"non-ASCII", good.substr(0, 126) + "\u00e9", text(v["key"])},
  };
  for (const auto& c : refused) {
    auto verified = verify_update_signature(vector_manifest(c.signature), c.key);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().to_string(), kRefused) << c.name;
  }
  // The statement changed after signing.
  Manifest other = manifest;
  // The signed version begins with a blank. Without it the text names the same version, but the
  // statement has other bytes and the signature no longer fits.
  other.version = "1.0.7";
  EXPECT_FALSE(verify_update_signature(other, v["key"].get<std::string>()));
  Manifest notes = manifest;
  notes.notes = "changed";
  EXPECT_TRUE(verify_update_signature(notes, v["key"].get<std::string>())) << "notes are not signed";

  // The key is tested first, so a bad key says so even beside a bad signature.
  const std::string bad_keys[] = {
      "",
      text(v["key"]).substr(0, 63),
      text(v["key"]) + "0",
      std::string(63, 'a') + "g",
      "02" + std::string(62, '0'),                                         // y = 2 is no point of the curve
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // y = p, not canonical
      "01" + std::string(60, '0') + "80",                                  // x = 0 with the sign bit set
  };
  // The empty signature would give the refusal text on its own, so getting the key's message shows
  // which test comes first. The first three keys have 0, 63 and 65 digits, and the fourth has 64
  // characters of which the last is no digit.
  for (const auto& key : bad_keys) {
    auto verified = verify_update_signature(vector_manifest(""), key);
    ASSERT_FALSE(verified) << key;
    EXPECT_EQ(verified.error().to_string(), "clé de signature du Quillhaven invalide") << key;
  }
}

TEST(UpdateVersions, SemanticOrderBuildMetadataAndUnreadableTexts) {
  const qh_test::LocaleScope french("fr");
  struct Case {
    const char* offered;
    const char* running;
    // No value means that the offered text cannot be read as a version.
    std::optional<bool> newer;
  };
  // Numbers are compared as numbers, so 1.0.10 follows 1.0.9 and rc.10 follows rc.9. A pre-release
  // comes before its release, and a numeric part ranks below a word, so 1.0.6-rc.1 is newer than
  // 1.0.6-1. Build metadata counts here, which plain semantic versioning leaves out: 1.0.6+2 is
  // newer than 1.0.6. One lower-case "v" and blanks around the text are dropped, while "V", "vv"
  // and leading zeros are unreadable.
  const Case cases[] = {
      {"1.0.7", "1.0.6", true},           {"v1.0.7", "1.0.6", true},      {" 1.0.7 ", "1.0.6", true},
      {"1.1.0", "1.0.6", true},           {"1.0.6+2", "1.0.6", true},     {"1.0.7-rc.1", "1.0.6", true},
      {"1.0.6", "1.0.6", false},          {"1.0.5", "1.0.6", false},      {"1.0.6-rc.1", "1.0.6", false},
      {"1.0.10", "1.0.9", true},          {"1.0.6", "1.0.6-rc.1", true},  {"1.0.6-rc.10", "1.0.6-rc.9", true},
      {"1.0.6-rc.1", "1.0.6-1", true},    {"1.0.6-a.b", "1.0.6-a", true}, {"1.0.6+b.10", "1.0.6+b.9", true},
      {"1.0.6+2", "1.0.6+2", false},      {"1.0.6", "1.0.6+2", false},    {"\u3000v1.0.7\n", "1.0.6", true},
      {"V1.0.7", "1.0.6", std::nullopt},  {"1.0", "1.0.6", std::nullopt}, {"01.0.7", "1.0.6", std::nullopt},
      {"vv1.0.7", "1.0.6", std::nullopt}, {"", "1.0.6", std::nullopt},    {"1.0.7-01", "1.0.6", std::nullopt},
      {"1.0.7+", "1.0.6", std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = is_newer_version(c.offered, c.running);
    // Asks whether a value is present and not what it is: an optional that holds false takes this
    // branch too.
    if (c.newer) {
      ASSERT_TRUE(result) << c.offered << ": " << result.error().to_string();
      EXPECT_EQ(*result, *c.newer) << c.offered << " vs " << c.running;
    } else {
      ASSERT_FALSE(result) << c.offered;
      // The error quotes the offered text as it was given, before any trimming.
      EXPECT_EQ(result.error().to_string(), std::string("numéro de version illisible : ") + c.offered);
    }
  }
  auto running_unreadable = is_newer_version("1.0.7", " x");
  ASSERT_FALSE(running_unreadable);
  // With a readable offer, the running version is the one quoted. Of the two blanks before the x,
  // one belongs to the message and one to the text " x".
  EXPECT_EQ(running_unreadable.error().to_string(), "numéro de version illisible :  x");
}

TEST(UpdateArchiveUrl, LastSegmentReplacedByAPlainZipName) {
  const qh_test::LocaleScope french("fr");
  const std::string version_file = "https://clan.example/telechargement/version-quillhaven.json";
  // The extension may be in upper case and is kept as written, since the server may tell the two
  // spellings apart.
  auto url = build_archive_url(version_file, "Quillhaven-1.0.7.ZIP");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://clan.example/telechargement/Quillhaven-1.0.7.ZIP");
  // The refused names have an empty stem, another last extension, a blank, a separator of either
  // kind, a letter outside ASCII or a query. A name that passes therefore stays in the version
  // file's folder and adds nothing to the address.
  for (const char* zip : {"", ".zip", "maj.zip.exe", "maj 1.zip", "../maj.zip", "sous/maj.zip", "maj\\x.zip",
                          "m\u00e0j.zip", "maj.zip?x=1"}) {
    auto refused = build_archive_url(version_file, zip);
    ASSERT_FALSE(refused) << zip;
    EXPECT_EQ(refused.error().to_string(), std::string("nom de l'archive refusé : ") + zip);
  }
  EXPECT_FALSE(build_archive_url("version-quillhaven.json", "maj.zip")) << "an address without a slash";
}

// Both fetches are bounded before the body is read, and a redirect is an answer, not followed.
TEST(UpdateFetch, VersionFileLimitsAndRedirects) {
  const qh_test::LocaleScope french("fr");
  // The handler reads both variables by reference. They are declared before the server and so
  // outlive it, and a new value applies to the next request.
  std::string body;
  int status = 200;
  qh_test::LocalHttpServer server([&](const qh_test::HttpRequest&) {
    return qh_test::HttpReply{status, body, "application/json", status == 301 ? "/ailleurs" : ""};
  });
  const std::string object = R"({"version":"1.0.7","zip":"a.zip","sha256":"ab","signature":"cd"})";
  // Blanks after the object are allowed, so padding brings the body to exactly kMaxManifestBytes.
  // This one is accepted and one more blank is not, so the limit itself is still within bounds.
  body = object + std::string(kMaxManifestBytes - object.size(), ' ');
  auto exact = fetch_update_manifest(server.url(std::string(VERSION_FILE_PATH)));
  ASSERT_TRUE(exact) << exact.error().to_string();
  EXPECT_EQ(exact->version, "1.0.7");
  body.push_back(' ');
  auto over = fetch_update_manifest(server.url(std::string(VERSION_FILE_PATH)));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().to_string(), "fichier trop lourd, téléchargement abandonné");
  status = 301;
  auto moved = fetch_update_manifest(server.url(std::string(VERSION_FILE_PATH)));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().to_string(), "le serveur du clan a répondu HTTP 301");
  // One request for each of the three fetches; following the redirect would have added a fourth,
  // for "/ailleurs".
  EXPECT_EQ(server.requests().size(), 3U);

  status = 200;
  body = "archive bytes";
  auto digest_wrong = download_update_archive(server.url("/a.zip"), std::string(64, '0'));
  ASSERT_FALSE(digest_wrong);
  EXPECT_EQ(digest_wrong.error().to_string(),
            "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé");
  // The body "archive bytes" has 13 bytes and the limit is 12. The digest is wrong here too, so
  // the TooLarge kind shows that the size is judged first.
  auto too_large = download_update_archive(server.url("/a.zip"), std::string(64, '0'), body.size() - 1);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, UpdateError::Kind::TooLarge);
}

TEST(UpdateFetch, TheArchiveReportsItsBytesAsTheyArrive) {
  UpdateServer update("1.0.7", "maj.zip");
  update.served_archive = update.archive + std::string(300000, 'x');  // several pieces
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  // The listener only collects; the pairs are judged after the download has returned.
  const auto record = [&](std::uint64_t received, std::uint64_t total) { heard.emplace_back(received, total); };
  // The padded archive no longer has the signed digest, so the download below is bound to be
  // refused. Its result is dropped because only the reported progress matters here.
  const std::string address = *build_archive_url(update.url(), "maj.zip");
  (void)download_update_archive(address, update.manifest().sha256, kMaxArchiveBytes, record);
  const std::uint64_t size = update.served_archive.size();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(size, size));
  // Pairs are ordered by their first number and then by the second. With a constant total, a
  // sorted list means that the received count never falls, though two equal reports in a row would
  // pass.
  EXPECT_TRUE(std::ranges::is_sorted(heard)) << "the count only grows";
  EXPECT_TRUE(std::ranges::all_of(heard, [&](const auto& h) { return h.second == size; })) << "the announced length";

  // An error page is no progress of the archive.
  heard.clear();
  update.manifest_status = 200;
  // The server has no route for this path and answers 404, so the listener must not be called at
  // all.
  EXPECT_FALSE(download_update_archive(update.server.url("/ailleurs/absent.zip"), update.manifest().sha256,
                                       kMaxArchiveBytes, record));
  EXPECT_TRUE(heard.empty());
}

TEST(UpdateExtraction, TakesTheFirstProgramAndTheTextsOnly) {
  const qh_test::LocaleScope french("fr");
  krev_core::TempDir dir{"qh-update-archives"};
  run_script("/usr/bin/python3 '" + (kScripts / "make_archives.py").string() + "' '" + dir.path().string() + "'");
  struct Case {
    const char* archive;
    // The start of the expected error. It is compared as a start because "archive ZIP illisible ("
    // is followed by a reason that is not pinned.
    std::string error;  // empty: extracted
    // Only the beginning is compared, so an empty text matches any content. The "empty_exe" case
    // thus shows that extraction accepts an empty program; replace_executable is the step that
    // refuses one.
    std::string program_start;
    std::vector<std::string> accompanying;
  };
  // Where an archive holds two programs, the first is taken. An entry that may not be used is
  // passed over without an error of its own, so "dotdot", "absolute" and "symlink" end with the
  // same text as an archive without a program.
  const Case cases[] = {
      {"subfolder", "", "NEW PROGRAM", {}},
      {"twice", "", "FIRST", {}},
      {"texts", "", "NEW PROGRAM", {"LICENSE", "LISEZ-MOI.TXT"}},
      {"inner_dotdot", "", "NEW PROGRAM", {}},
      {"empty_exe", "", "", {}},
      {"dotdot", "quillhaven.exe absent de l'archive", "", {}},
      {"absolute", "quillhaven.exe absent de l'archive", "", {}},
      {"symlink", "quillhaven.exe absent de l'archive", "", {}},
      {"bad_crc", "archive ZIP illisible (", "", {}},
      {"not_a_zip", "archive ZIP illisible (", "", {}},
  };
  for (const auto& c : cases) {
    // The work folder is not made beforehand, so the extraction has to create it. A folder for
    // each case keeps the file count below free of earlier results.
    const fs::path work = dir.path() / (std::string("work-") + c.archive);
    auto extracted = extract_update_archive(read_file(dir.path() / (std::string(c.archive) + ".zip")), work);
    if (!c.error.empty()) {
      ASSERT_FALSE(extracted) << c.archive;
      EXPECT_TRUE(extracted.error().to_string().starts_with(c.error))
          << c.archive << ": " << extracted.error().to_string();
      continue;
    }
    ASSERT_TRUE(extracted) << c.archive << ": " << extracted.error().to_string();
    EXPECT_EQ(extracted->program, work / "quillhaven.exe") << c.archive;
    EXPECT_TRUE(read_file(extracted->program).starts_with(c.program_start)) << c.archive;
    std::vector<std::string> names;
    for (const auto& file : extracted->accompanying) names.push_back(file.filename().string());
    // The order of the texts is compared as well, not just their names.
    EXPECT_EQ(names, c.accompanying) << c.archive;
    // Only the program and the texts are written, flat in the folder.
    std::size_t files = 0;
    // The walk goes into subfolders, so a folder copied from the archive would be seen. The count
    // is the program plus its texts: 1 + 2 = 3 files for the "texts" case.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
      EXPECT_FALSE(entry.is_directory()) << entry.path();
      ++files;
    }
    EXPECT_EQ(files, 1 + c.accompanying.size()) << c.archive;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "quillhaven.exe")) << "../quillhaven.exe escaped its folder";
  // The last argument bounds the unpacked bytes, here to 100, which is less than the members of
  // this archive need.
  auto bounded = extract_update_archive(read_file(dir.path() / "texts.zip"), dir.path() / "bounded", 100);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().kind, UpdateError::Kind::TooLarge);
}

TEST(UpdateReplacement, KeepsTheOldProgramUnlessTheNewOneIsInPlace) {
  const qh_test::LocaleScope french("fr");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  // ".old" is added to the whole name, giving "quillhaven.exe.old", and does not replace the
  // extension.
  const fs::path replaced = program.string() + ".old";
  const fs::path fresh = home.path() / "new" / "quillhaven.exe";
  qh_test::write_file(fresh, "NEW PROGRAM");
  qh_test::write_file(home.path() / "new" / "LICENSE", "license");
  auto reset = [&] {
    // remove_all and not remove, because the "leftover not deletable" case turns this path into a
    // folder with a file in it.
    fs::remove_all(replaced);
    write_text(program, "OLD PROGRAM");
    // An uncommon mode that a newly made file would not get by chance, so finding 0751 afterwards
    // proves that it was taken over from the old program.
    fs::permissions(program, fs::perms(0751));
  };
  // The second text does not exist, and the replacement still has to succeed: the texts beside the
  // program are not a condition for it.
  const std::vector<fs::path> texts = {home.path() / "new" / "LICENSE", home.path() / "new" / "missing.txt"};

  reset();
  auto done = replace_executable(program, fresh, texts);
  ASSERT_TRUE(done) << done.error().to_string();
  // On success the result is the path where the old program was put.
  EXPECT_EQ(*done, replaced);
  EXPECT_EQ(read_file(program), "NEW PROGRAM");
  EXPECT_EQ(read_file(replaced), "OLD PROGRAM");
  EXPECT_EQ(static_cast<unsigned>(fs::status(program).permissions()), 0751U) << "the old program's mode";
  EXPECT_EQ(read_file(home.path() / "LICENSE"), "license");

  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path new_program;
    // The step that writes the new program. Because it is a parameter, a test can make it fail or
    // look at the folder in the middle of a replacement.
    CopyProgram copy;
    std::string text;
  };
  const fs::path empty = home.path() / "new" / "empty.exe";
  write_text(empty, "");
  // Writes part of a file before it fails, so this case also requires that the unfinished copy is
  // cleared away.
  const CopyProgram failing = [](const fs::path&, const fs::path& to, unsigned) -> std::expected<void, std::string> {
    write_text(to, "HALF");
    return std::unexpected("disque plein");
  };
  const Case cases[] = {
      {"empty", reset, empty, copy_program_file,
       "remplacement impossible (nouvel exe vide ou absent) : l'ancien Quillhaven est remis en place"},
      {"absent", reset, home.path() / "nothing", copy_program_file,
       "remplacement impossible (nouvel exe vide ou absent) : l'ancien Quillhaven est remis en place"},
      {"leftover not deletable",
       [&] {
         reset();
         // A folder with something in it resists a plain delete. The words "Directory not empty"
         // in the expected text come from the system and stay English inside the French message.
         qh_test::write_file(replaced / "inside", "x");
       },
       fresh, copy_program_file,
       "remplacement impossible (ancien " + replaced.string() +
           " non effaçable : Directory not empty) : l'ancien "
           "Quillhaven est remis en place"},
      {"copy fails", reset, fresh, failing,
       "remplacement impossible (pose du nouvel exe : disque plein) : l'ancien Quillhaven est remis en place"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto result = replace_executable(program, c.new_program, {}, c.copy);
    ASSERT_FALSE(result) << c.name;
    // The whole text is compared, including the reason in brackets, so each case is known to have
    // failed at its own step.
    EXPECT_EQ(result.error().to_string(), c.text) << c.name;
    EXPECT_EQ(read_file(program), "OLD PROGRAM") << c.name;
    // A half-made copy would end in ".new" beside the program. The fixture's folder "new" has no
    // dot in front of it and does not match.
    for (const auto& entry : fs::directory_iterator(home.path())) {
      EXPECT_FALSE(entry.path().string().ends_with(".new")) << c.name << ": " << entry.path();
    }
  }
}

namespace {
// directory_iterator gives entries in no fixed order, so the names are sorted to be comparable
// with a written list. Folders are listed like files.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}
}  // namespace

// Whenever the update stops, the program's path names a whole program that can be started.
TEST(UpdateReplacement, AnInterruptedCopyLeavesAWholeProgramAtItsPath) {
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  const fs::path fresh = home.path() / "new" / "quillhaven.exe";
  // Two long runs of different letters: a file that is cut short or mixes both programs equals
  // neither text.
  const std::string old_bytes(200000, 'o');
  const std::string new_bytes(200000, 'n');
  qh_test::write_file(fresh, new_bytes);
  const auto reset = [&] {
    // Plain remove is enough here, as ".old" is always a file in this test, and an absent one is
    // no error.
    fs::remove(program.string() + ".old");
    write_text(program, old_bytes);
    fs::permissions(program, fs::perms(0755));
  };

  reset();
  bool whole_during_copy = false;
  // Looks at the program's path from within the replacement, at the moment the new program is
  // about to be written, and then does the real copy.
  const CopyProgram looking = [&](const fs::path& from, const fs::path& to,
                                  unsigned mode) -> std::expected<void, std::string> {
    whole_during_copy = read_file(program) == old_bytes && ::access(program.c_str(), X_OK) == 0;
    return copy_program_file(from, to, mode);
  };
  ASSERT_TRUE(replace_executable(program, fresh, {}, looking));
  EXPECT_TRUE(whole_during_copy) << "the old program stays at its path while the new one is written";
  // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure does not print 200000
  // characters.
  EXPECT_TRUE(read_file(program) == new_bytes);

  // A process killed halfway through writing the new program.
  reset();
  // The replacement runs in a child process because SIGKILL lets no destructor or handler run. The
  // parent then finds the folder as a sudden end would leave it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must end inside this block, by the signal or by _exit. If it returned, it would go
  // on to run the remaining tests a second time.
  if (child == 0) {
    const CopyProgram dying = [&](const fs::path&, const fs::path& to,
                                  unsigned mode) -> std::expected<void, std::string> {
      // O_EXCL makes the open fail if the target already exists.
      const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
      // Half of the new program is 100000 bytes. If the file cannot be opened or written, the
      // child ends with 3, and if the replacement returns, with 4, so the status printed by the
      // parent tells these from the intended kill.
      if (fd >= 0 && ::write(fd, new_bytes.data(), new_bytes.size() / 2) > 0) ::kill(::getpid(), SIGKILL);
      ::_exit(3);
    };
    (void)replace_executable(program, fresh, {}, dying);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Makes sure that the child was really killed in the middle of the copy; without this the checks
  // below could pass for the wrong reason.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_TRUE(read_file(program) == old_bytes) << "the program's path holds the old program whole";
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  EXPECT_EQ(folder_names(home.path()).size(), 3U) << "the half-written new program is beside it";

  // The next start clears what the interrupted update left.
  remove_old_executable([&]() -> std::expected<fs::path, std::string> { return program; });
  // remove_old_executable therefore clears more than ".old": the half-written copy is gone too,
  // and the program and the folder "new" are untouched.
  EXPECT_EQ(folder_names(home.path()), (std::vector<std::string>{"new", "quillhaven.exe"}));
  EXPECT_TRUE(read_file(program) == old_bytes);
}

// The ".old" file this process made is the program that runs: a second install in the same run keeps it.
TEST(UpdateReplacement, ASecondInstallKeepsTheRunningProgramAsOld) {
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  const fs::path replaced = program.string() + ".old";
  qh_test::write_file(home.path() / "first" / "quillhaven.exe", "FIRST");
  qh_test::write_file(home.path() / "second" / "quillhaven.exe", "SECOND");
  write_text(program, "RUNNING");

  // The first install moves the program in place, "RUNNING", to ".old".
  ASSERT_TRUE(replace_executable(program, home.path() / "first" / "quillhaven.exe", {}));
  EXPECT_EQ(read_file(replaced), "RUNNING");
  ASSERT_TRUE(replace_executable(program, home.path() / "second" / "quillhaven.exe", {}));
  EXPECT_EQ(read_file(program), "SECOND");
  // The second install drops "FIRST" instead of moving it over ".old". "FIRST" was installed but
  // never started, so it is no sure way back.
  EXPECT_EQ(read_file(replaced), "RUNNING") << "the only program known to start is kept";

  // A ".old" that this process did not make is an earlier run's leftover and gives way.
  fs::remove(replaced);
  // The file has the same path as the one the replacement made, but it is another file. The path
  // alone therefore cannot decide whether ".old" is kept.
  write_text(replaced, "LEFTOVER");
  ASSERT_TRUE(replace_executable(program, home.path() / "first" / "quillhaven.exe", {}));
  EXPECT_EQ(read_file(program), "FIRST");
  // The usual rule holds again: the program in place, "SECOND", moves to ".old" and "LEFTOVER" is
  // gone.
  EXPECT_EQ(read_file(replaced), "SECOND");
  EXPECT_EQ(folder_names(home.path()),
            (std::vector<std::string>{"first", "quillhaven.exe", "quillhaven.exe.old", "second"}));
}

TEST(UpdateCheck, SignedVersionFileGivesUpToDateOrAvailable) {
  // The context names no running version, and the pairs fit a program of version 1.0.6: 1.0.6 and
  // its pre-release are not newer, while 1.0.6+2 is. They have to move along when the program's
  // own version does.
  for (const auto& [version, available] : {std::pair{"1.0.6", false}, std::pair{"v1.0.7", true},
                                           std::pair{"1.0.6-rc.1", false}, std::pair{"1.0.6+2", true}}) {
    UpdateServer update(version, "quillhaven-maj.zip");
    SelfUpdateSlot slot;
    // The program path does not exist, and the check has to succeed anyway, since it replaces
    // nothing.
    clan_update_check_thread(test_context(update, slot, "/nonexistent", "/tmp"));
    const auto state = slot.copy();
    if (available) {
      ASSERT_TRUE(std::holds_alternative<UpdateState::Available>(state.value)) << version << failed_text(slot);
      EXPECT_EQ(std::get<UpdateState::Available>(state.value).manifest, update.manifest());
    } else {
      EXPECT_TRUE(std::holds_alternative<UpdateState::UpToDate>(state.value)) << version << failed_text(slot);
    }
    // A check reads the version file alone, even when it finds an update; fetching the archive is
    // left to the install.
    EXPECT_FALSE(update.archive_requested());
  }
}

TEST(UpdateCheck, FailuresBecomeFailedWithTheirText) {
  const qh_test::LocaleScope french("fr");
  UpdateServer update("9.9.9", "quillhaven-maj.zip");
  SelfUpdateSlot slot;
  auto context = test_context(update, slot, "/nonexistent", "/tmp");

  // A signature over other fields (here: the version changed after signing) is refused whatever the version.
  update.manifest_json = update.manifest_json.replace(update.manifest_json.find("9.9.9"), 5, "1.0.5");
  clan_update_check_thread(context);
  // 1.0.5 is an old version, yet the state is Failed and not UpToDate, so the signature is checked
  // before the versions are compared.
  EXPECT_EQ(failed_text(slot), kRefused);

  update.manifest_json = R"({"version":"1.0.6","zip":"a.zip","sha256":"00","notes":""})";
  clan_update_check_thread(context);
  EXPECT_TRUE(failed_text(slot).starts_with("fichier de version illisible (missing field `signature` at line 1"))
      << failed_text(slot);

  // The served text is still the incomplete one from the step before, so the HTTP error also shows
  // that the status is judged before the body is parsed.
  update.manifest_status = 404;
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "le serveur du clan a répondu HTTP 404");

  update.manifest_status = 200;
  // The signed text is put back, which leaves the key as the only thing wrong in this step.
  update.manifest_json = read_file(update.dir.path() / "manifest.json");
  context.verifying_key = "not a key";
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "clé de signature du Quillhaven invalide");

  // No server is expected on port 1 of the loopback address, so the connection fails. The reason
  // in brackets depends on the system and is left out of the comparison.
  context.version_file_url = "http://127.0.0.1:1/telechargement/version-quillhaven.json";
  context.verifying_key = update.key;
  clan_update_check_thread(context);
  EXPECT_TRUE(failed_text(slot).starts_with("serveur du clan injoignable (")) << failed_text(slot);
  EXPECT_FALSE(update.archive_requested());
}

TEST(UpdateInstall, ReplacesTheProgramAndKeepsTheOldOne) {
  // The underscore and the upper-case extension are both allowed in an archive name, so this name
  // passes through the whole install.
  UpdateServer update("1.2.0", "Quillhaven_1.2.0.ZIP");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  fs::permissions(program, fs::perms(0755));
  // The slot begins as Installing, and the job has to move it on to Installed by itself.
  SelfUpdateSlot slot{UpdateState{UpdateState::Installing{"ui.update.progress_preparing"}}};

  clan_update_install_thread(update.manifest(), test_context(update, slot, program, home.path()));
  const auto state = slot.copy();
  ASSERT_TRUE(std::holds_alternative<UpdateState::Installed>(state.value)) << failed_text(slot);
  const auto& installed = std::get<UpdateState::Installed>(state.value);
  EXPECT_EQ(installed.version, "1.2.0");
  EXPECT_EQ(installed.replaced, program.string() + ".old");
  // "NEW PROGRAM " is 12 characters long; what the fixture writes after it is not compared.
  EXPECT_EQ(read_file(program).substr(0, 12), "NEW PROGRAM ");
  EXPECT_EQ(::access(program.c_str(), X_OK), 0) << "the new program can be started";
  EXPECT_EQ(read_file(program.string() + ".old"), "OLD PROGRAM");
  EXPECT_FALSE(work_folder_left(home.path()));
}

TEST(UpdateInstall, NothingIsReplacedUnlessTheArchiveIsTheSignedOne) {
  const qh_test::LocaleScope french("fr");
  struct Case {
    const char* name;
    const char* signed_zip;
    const char* member;
    bool tamper;
    const char* text;
    // Tells at which stage the refusal comes. A bad name is seen in the manifest before anything
    // is fetched, while a wrong digest or an absent program can only be found in the archive.
    bool archive_fetched;
  };
  // The fixture signs the bad names as well, so the signature passes and the name check is what
  // turns them away.
  const Case cases[] = {
      {"digest", "maj.zip", "quillhaven.exe", true,
       "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé", true},
      {"hidden name", ".maj.zip", "quillhaven.exe", false, "nom de l'archive refusé : .maj.zip", false},
      {"path in name", "a/b.zip", "quillhaven.exe", false, "nom de l'archive refusé : a/b.zip", false},
      {"not a zip name", "maj.exe", "quillhaven.exe", false, "nom de l'archive refusé : maj.exe", false},
      {"no program", "maj.zip", "other.exe", false, "quillhaven.exe absent de l'archive", true},
      {"program outside", "maj.zip", "../quillhaven.exe", false, "quillhaven.exe absent de l'archive", true},
  };
  for (const auto& c : cases) {
    UpdateServer update("1.2.0", c.signed_zip, c.member);
    // Flips the lowest bit of the middle byte. The length stays the same, so the digest has to
    // notice the change.
    if (c.tamper) update.served_archive[update.served_archive.size() / 2] ^= 1;
    krev_core::TempDir home{"qh-update-home"};
    const fs::path program = home.path() / "quillhaven.exe";
    write_text(program, "OLD PROGRAM");
    SelfUpdateSlot slot;
    clan_update_install_thread(update.manifest(), test_context(update, slot, program, home.path()));
    EXPECT_EQ(failed_text(slot), c.text) << c.name;
    EXPECT_EQ(read_file(program), "OLD PROGRAM") << c.name;
    // Without a ".old" file the program was not even moved aside, so the refusal came before the
    // replacement began.
    EXPECT_FALSE(fs::exists(program.string() + ".old")) << c.name;
    EXPECT_EQ(update.archive_requested(), c.archive_fetched) << c.name;
    EXPECT_FALSE(work_folder_left(home.path())) << c.name;
  }
}

// Both fetches are the updater's own: its user agent, and a redirect is an answer, not followed.
TEST(UpdateInstall, FetchesGoOutWithTheUpdaterAgentAndFollowNoRedirect) {
  const qh_test::LocaleScope french("fr");
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  SelfUpdateSlot slot;
  const auto context = test_context(update, slot, program, home.path());
  clan_update_check_thread(context);
  ASSERT_TRUE(std::holds_alternative<UpdateState::Available>(slot.copy().value)) << failed_text(slot);
  clan_update_install_thread(update.manifest(), context);
  ASSERT_TRUE(std::holds_alternative<UpdateState::Installed>(slot.copy().value)) << failed_text(slot);
  const auto requests = update.server.requests();
  // One request for the version file and one for the archive: the install works from the manifest
  // it is given and does not fetch the version file again.
  ASSERT_EQ(requests.size(), 2U);
  for (const auto& request : requests) {
    // at() throws if a request came without this header, which fails the test as well.
    EXPECT_EQ(request.headers.at("user-agent"), quillhaven::data::network::UPDATE_USER_AGENT) << request.target;
  }

  // Undoes the first install, so that the redirect case starts from the old program without a
  // ".old" beside it.
  write_text(program, "OLD PROGRAM");
  fs::remove(program.string() + ".old");
  // The new address really serves the signed archive, so following it would have led to a
  // successful install.
  update.archive_moved_to = update.server.url("/ailleurs/maj.zip");
  clan_update_install_thread(update.manifest(), context);
  EXPECT_EQ(failed_text(slot), "le serveur du clan a répondu HTTP 302");
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
  // The server's list covers the whole test, the earlier check and install included.
  for (const auto& request : update.server.requests()) EXPECT_NE(request.target, "/ailleurs/maj.zip");
}

TEST(UpdateInstall, UnsignedManifestDownloadsNothing) {
  const qh_test::LocaleScope french("fr");
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  // The signature is cleared only in the manifest handed to the job, while the served one stays
  // signed. The install therefore has to verify what it is given and cannot lean on an earlier
  // check.
  auto manifest = update.manifest();
  manifest.signature.clear();
  SelfUpdateSlot slot;
  clan_update_install_thread(manifest, test_context(update, slot, program, home.path()));
  EXPECT_EQ(failed_text(slot), kRefused);
  // The refusal comes before the network is used at all: there is no request even for the version
  // file.
  EXPECT_TRUE(update.server.requests().empty());
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
}

TEST(UpdateInstall, WorkFolderIsMadeExclusivelyForTheOwnerAlone) {
  const qh_test::LocaleScope french("fr");
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  // Someone else's link at the predictable name is refused, not followed.
  krev_core::TempDir elsewhere{"qh-update-elsewhere"};
  // The process number and the time are parameters, so the test can work out the name and occupy
  // it before the install starts.
  const fs::path work = home.path() / work_folder_name(1, 2);
  fs::create_directory_symlink(elsewhere.path(), work);
  SelfUpdateSlot slot;
  auto result = download_and_verify_update(update.url(), update.manifest(), program, work, update.key, slot);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::TempFile);
  EXPECT_TRUE(result.error().to_string().starts_with("fichier temporaire : " + work.string() + " : "));
  // An empty target folder proves that nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(read_file(program), "OLD PROGRAM");

  // The folder's mode while the program is being replaced, with no creation mask to narrow it.
  const fs::path own = home.path() / work_folder_name(3, 4);
  unsigned seen_mode = 0;
  // The program is extracted flat into the work folder, so the parent of `from` is that folder.
  // Its mode has to be read here because the folder is gone once the call returns.
  auto copy_seeing_mode = [&](const fs::path& from, const fs::path& to,
                              unsigned mode) -> std::expected<void, std::string> {
    seen_mode = static_cast<unsigned>(fs::status(from.parent_path()).permissions());
    return copy_program_file(from, to, mode);
  };
  // With a mask of 0 a folder made the default way would get 0777, and with the common 022 it
  // would get 0755, so 0700 appears only if it was asked for. The mask belongs to the whole
  // process and is restored before the assertions, which could leave the test early.
  const mode_t mask = ::umask(0);
  auto done = download_and_verify_update(update.url(), update.manifest(), program, own, update.key, slot,
                                         kMaxArchiveBytes, kMaxUnpackedBytes, copy_seeing_mode);
  ::umask(mask);
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_EQ(seen_mode, 0700U);
  EXPECT_FALSE(fs::exists(own)) << "removed after the install";
}

TEST(UpdateStarts, OneJobAtATimeAndNoCheckOnceInstalled) {
  SelfUpdateSlot slot;
  UpdateContext context;
  context.state = &slot;
  context.version_file_url = "http://127.0.0.1:1/telechargement/version-quillhaven.json";
  // The flag is returned by reference and outlives this test, so it is brought to a known value
  // first.
  update_window_open() = false;
  // Installed refuses a check as well as the two running states: the new program is already in
  // place and waits for the restart.
  for (auto busy :
       {UpdateState{UpdateState::Checking{}}, UpdateState{UpdateState::Installing{"ui.update.progress_extracting"}},
        UpdateState{UpdateState::Installed{"1.0.7", "/x.old"}}}) {
    slot.with([&](UpdateState& state) { state = busy; });
    EXPECT_FALSE(start_update_check(context));
    EXPECT_TRUE(update_window_open()) << "the window shows what runs";
    // Compares which alternative is held, so a refused start must not have turned the state into
    // another one.
    EXPECT_EQ(slot.copy().value.index(), busy.value.index());
  }
  // An install is refused while a check or another install runs. The empty manifest does not
  // matter, since the start is turned down because of the state.
  for (auto busy :
       {UpdateState{UpdateState::Checking{}}, UpdateState{UpdateState::Installing{"ui.update.progress_preparing"}}}) {
    slot.with([&](UpdateState& state) { state = busy; });
    EXPECT_FALSE(start_update_install(Manifest{}, context));
    EXPECT_EQ(slot.copy().value.index(), busy.value.index());
  }
}

namespace {
// Stands in for the real launcher and starts nothing. It writes "launch" into the caller's list,
// which has to outlive it, and copies the arguments and environment because a span does not own
// what it shows. A refusal is returned only after recording, so the order of events can be checked
// for failed starts too.
struct RecordingLauncher final : quillhaven::app::frame_windows::ProcessLauncher {
  std::vector<std::string>* events;
  std::optional<std::string> refusal;
  fs::path program;
  std::vector<std::string> arguments, environment;
  explicit RecordingLauncher(std::vector<std::string>* log) : events(log) {}
  std::expected<void, std::string> launch(const fs::path& p, std::span<const std::string> args,
                                          std::span<const std::string> env) override {
    events->push_back("launch");
    program = p;
    arguments.assign(args.begin(), args.end());
    environment.assign(env.begin(), env.end());
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
};
}  // namespace

TEST(UpdateRestart, SavesThenStartsTheNewProgramWithoutTheLoaderVariables) {
  const qh_test::LocaleScope french("fr");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "#!/bin/sh\n");
  fs::permissions(program, fs::perms(0755));
  std::vector<std::string> events;
  auto launcher = std::make_shared<RecordingLauncher>(&events);
  SelfUpdateSlot slot{UpdateState{UpdateState::Installed{"1.0.7", program.string() + ".old"}}};
  // The ports write into the same list as the launcher, so the order of saving, starting and
  // ending can be compared as one sequence.
  RestartPorts ports;
  ports.state = &slot;
  ports.program_path = [&]() -> std::expected<fs::path, std::string> { return program; };
  ports.launcher = launcher;
  ports.save = [&] { events.push_back("save"); };
  ports.resume_saving = [&] { events.push_back("resume saving"); };
  ports.end_saving = [&] { events.push_back("end saving"); };
  // Only records the code and returns, so the test goes on after the point where the program would
  // end.
  ports.exit = [&](int code) { events.push_back("exit " + std::to_string(code)); };
  ::setenv("VK_ICD_FILENAMES", "/x.json", 1);
  ::setenv("VK_LOADER_LAYERS_DISABLE", "all", 1);
  ::setenv("QH_RESTART_KEPT", "yes", 1);

  // The environment for the new program is taken from this process when the restart runs, which is
  // why the variables are set just before.
  restart_updated_program(program.string() + ".old", ports);
  // Saving comes before the launch, so the new program starts from saved data, and the exit comes
  // last, after a start that succeeded.
  EXPECT_EQ(events, (std::vector<std::string>{"save", "launch", "end saving", "exit 0"}));
  EXPECT_EQ(launcher->program, program);
  // The new program learns from these arguments where the old one was put.
  EXPECT_EQ(launcher->arguments,
            (std::vector<std::string>{"finalize-update", "--replaced", program.string() + ".old"}));
  EXPECT_NE(std::ranges::find(launcher->environment, "QH_RESTART_KEPT=yes"), launcher->environment.end());
  // The prefix covers both Vulkan loader variables set above, while QH_RESTART_KEPT shows that the
  // rest of the environment is passed on.
  for (const auto& entry : launcher->environment) EXPECT_FALSE(entry.starts_with("VK_")) << entry;

  events.clear();
  // The same ports again, but now the launcher refuses: the old process has to stay alive and take
  // up saving again.
  launcher->refusal = "Permission denied";
  restart_updated_program(program.string() + ".old", ports);
  EXPECT_EQ(events, (std::vector<std::string>{"save", "launch", "resume saving"}))
      << "no exit after a failed start, and the save task goes on";
  EXPECT_EQ(failed_text(slot), "redémarrage impossible (Permission denied) : relance le Quillhaven à la main");

  events.clear();
  ports.program_path = []() -> std::expected<fs::path, std::string> { return std::unexpected("pas de lien"); };
  restart_updated_program("/x.old", ports);
  // Without the program's path there is nothing to start, so the restart ends before it saves
  // anything.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(failed_text(slot), "redémarrage impossible (pas de lien) : relance le Quillhaven à la main");
  ::unsetenv("VK_ICD_FILENAMES");
  ::unsetenv("VK_LOADER_LAYERS_DISABLE");
  ::unsetenv("QH_RESTART_KEPT");
}

TEST(UpdateRestart, OldProgramRemovedAndProgramPathReadOnce) {
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "NEW");
  write_text(program.string() + ".old", "OLD");
  const auto path = [&]() -> std::expected<fs::path, std::string> { return program; };
  remove_old_executable(path);
  EXPECT_FALSE(fs::exists(program.string() + ".old"));
  EXPECT_TRUE(fs::exists(program));
  remove_old_executable(path);  // nothing left: no failure
  // With an unknown program path there is no ".old" to derive, and the call ends quietly.
  remove_old_executable([]() -> std::expected<fs::path, std::string> { return std::unexpected("?"); });

  const auto first = running_program_path();
  ASSERT_TRUE(first);
  // The running program is the test binary itself, so this name has to follow if the test target
  // is renamed.
  EXPECT_EQ(first->filename(), "quillhaven-integrations-self-update-tests");
  EXPECT_EQ(running_program_path(), first);
}

TEST(UpdateServerAddress, HttpsOrLoopbackOnly) {
  // Plain http is accepted for the loopback hosts only, in their numeric, named and IPv6 forms and
  // with a port.
  for (const char* allowed : {"https://clan.example", "https://clan.example:8443", "http://127.0.0.1:1",
                              "http://localhost:8080", "http://[::1]:9"}) {
    EXPECT_TRUE(update_server_allowed(allowed)) << allowed;
  }
  // The last address begins like the loopback one but names another host, so the whole host has to
  // be compared and not its beginning.
  for (const char* refused :
       {"", "http://clan.example", "ftp://127.0.0.1", "https://", "clan.example", "http://127.0.0.1.example.com"}) {
    EXPECT_FALSE(update_server_allowed(refused)) << refused;
  }
  // The slash at the end of the setting must not be doubled when the version file's path, which
  // begins with one, is added.
  const UpdateContext context = process_update_context("https://clan.example/");
  EXPECT_EQ(context.version_file_url, "https://clan.example/telechargement/version-quillhaven.json");
  EXPECT_EQ(context.verifying_key, UPDATE_VERIFYING_KEY) << "the build's key, never a setting";
}

// The key the program checks with is the one the build was configured with; the other tests bring the
// tests' key along. The debug preset configures the public half of the tests' key.
TEST(UpdateKey, TheProgramChecksWithTheBuildsKey) {
  // An empty key means a build without self-update. There is nothing to verify with, so the rest
  // is skipped.
  if (UPDATE_VERIFYING_KEY.empty()) {
    EXPECT_FALSE(self_update_in_build());
    GTEST_SKIP() << "this build was configured without QH_UPDATE_VERIFYING_KEY";
  }
  EXPECT_TRUE(self_update_in_build());
  EXPECT_TRUE(UpdateContext{}.verifying_key == UPDATE_VERIFYING_KEY);
  // The fixture is signed with the tests' key. The comparison below suits both kinds of build:
  // with that key configured both sides are true, and with another one both are false.
  const UpdateServer update("1.0.7", "maj.zip");
  // An update signed with the tests' key passes exactly when the build trusts that key.
  EXPECT_EQ(static_cast<bool>(verify_update_signature(update.manifest(), UPDATE_VERIFYING_KEY)),
            update.key == UPDATE_VERIFYING_KEY);
}

TEST(UpdateManifest, WorkFolderNames) {
  EXPECT_EQ(work_folder_name(4242, 1'700'000'000'123'456'789), "quillhaven-qrv-maj-4242-1700000000123456789");
  // A time before the epoch is taken as 0, which keeps a second minus sign out of the name.
  EXPECT_EQ(work_folder_name(1, -5), "quillhaven-qrv-maj-1-0");
  // The two times differ by 1 in the last digit, so the name has to carry the full number.
  EXPECT_NE(work_folder_name(1, 1'700'000'000'000'000'001), work_folder_name(1, 1'700'000'000'000'000'002))
      << "two installs in one second";
}

// The job records the failure and then lets the exception go on, so both are checked. A slot left
// at Installing would make start_update_check and start_update_install refuse from then on.
TEST(UpdateInstall, APanickingJobLeavesFailedNotInstalling) {
  const qh_test::LocaleScope french("fr");
  SelfUpdateSlot slot{UpdateState{UpdateState::Installing{"ui.update.progress_preparing"}}};
  UpdateContext context;
  context.state = &slot;
  context.program_path = []() -> std::expected<fs::path, std::string> { throw std::runtime_error("boom"); };
  // The empty manifest would fail the signature check, but the text below is about the exception,
  // so the program path is asked for first.
  EXPECT_THROW(clan_update_install_thread(Manifest{}, context), std::runtime_error);
  EXPECT_EQ(failed_text(slot), "erreur interne : boom");
}

// Each text the update window shows is made in the window's language.
TEST(UpdateTexts, StatesAndErrorsFollowTheWindowLanguage) {
  struct Case {
    const char* locale;
    const char* extracting;
    const char* no_new_program;
    const char* no_launcher;
    const char* internal;
  };
  const Case cases[] = {
      {"en", "extracting...", "replacement failed (new program empty or missing): the old Quillhaven is put back",
       "restart failed (no program launcher): start Quillhaven again by hand", "internal error: boom"},
      {"fr", "extraction...",
       "remplacement impossible (nouvel exe vide ou absent) : l'ancien Quillhaven est remis en place",
       "redémarrage impossible (aucun lanceur de programme) : relance le Quillhaven à la main",
       "erreur interne : boom"},
  };
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  fs::permissions(program, fs::perms(0755));
  krev_core::TempDir elsewhere{"qh-update-elsewhere"};
  const fs::path work = home.path() / work_folder_name(5, 6);
  // A link at the work folder's name stops the install right after it says that it extracts.
  fs::create_directory_symlink(elsewhere.path(), work);
  for (const auto& c : cases) {
    // Made anew in each round, so the texts below are read in the language of their own row.
    const qh_test::LocaleScope scope(c.locale);
    SelfUpdateSlot slot;
    // The function returns its error and leaves the slot at the last step it announced; turning
    // that into Failed is its caller's part. That is why the slot still reads Installing here.
    ASSERT_FALSE(download_and_verify_update(update.url(), update.manifest(), program, work, update.key, slot));
    const UpdateState state = slot.copy();
    const auto* installing = std::get_if<UpdateState::Installing>(&state.value);
    ASSERT_NE(installing, nullptr) << c.locale;
    EXPECT_EQ(installing->shown(), c.extracting);

    // The refusal leaves the old program in place, so the second language starts from the same
    // files.
    const auto replaced = replace_executable(program, home.path() / "nothing", {});
    ASSERT_FALSE(replaced) << c.locale;
    EXPECT_EQ(replaced.error().to_string(), c.no_new_program);

    // No launcher is set while the program path is known, so the absent launcher is the reason
    // given.
    RestartPorts ports;
    ports.state = &slot;
    ports.program_path = [&]() -> std::expected<fs::path, std::string> { return program; };
    restart_updated_program(program.string() + ".old", ports);
    EXPECT_EQ(failed_text(slot), c.no_launcher);

    UpdateContext context;
    context.state = &slot;
    context.program_path = []() -> std::expected<fs::path, std::string> { throw std::runtime_error("boom"); };
    EXPECT_THROW(clan_update_install_thread(Manifest{}, context), std::runtime_error);
    EXPECT_EQ(failed_text(slot), c.internal);
  }
}

// The install's step stays on screen while it lasts, and a language can be chosen meanwhile: the same state
// reads in the new language.
TEST(UpdateTexts, TheInstallStepOnScreenReadsInTheLanguageShownNow) {
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  krev_core::TempDir elsewhere{"qh-update-elsewhere"};
  const fs::path work = home.path() / work_folder_name(9, 10);
  // A link at the work folder's name stops the install right after it says that it extracts.
  fs::create_directory_symlink(elsewhere.path(), work);
  SelfUpdateSlot slot;
  // Copies the state and words it on each call, so the result depends on the slot and on the
  // language at that moment.
  const auto step = [&] {
    const UpdateState state = slot.copy();
    const auto* installing = std::get_if<UpdateState::Installing>(&state.value);
    return installing ? installing->shown() : "<not installing>";
  };
  {
    const qh_test::LocaleScope english("en");
    ASSERT_FALSE(download_and_verify_update(update.url(), update.manifest(), program, work, update.key, slot));
    EXPECT_EQ(step(), "extracting...");
  }
  const qh_test::LocaleScope french("fr");
  // Nothing has touched the slot since the English reading and only the language has changed, so
  // the state has to hold the key of its text and not the finished words.
  EXPECT_EQ(step(), "extraction...");
}

// A failure stays on screen until Retry, and a language can be chosen meanwhile: its words of the interface,
// nested ones too, follow; the system's words stay as they are.
TEST(UpdateTexts, AFailureOnScreenReadsInTheLanguageShownNow) {
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  krev_core::TempDir elsewhere{"qh-update-elsewhere"};
  const fs::path work = home.path() / work_folder_name(7, 8);
  fs::create_directory_symlink(elsewhere.path(), work);
  // Asked of the library and not written out, because these words belong to the system and may
  // differ between platforms.
  const std::string exists = std::error_code(EEXIST, std::generic_category()).message();

  struct Case {
    const char* name;
    // Brings the slot to Failed, each case by another route, while the interface is in English.
    std::function<void(SelfUpdateSlot&)> fail;
    std::string english;
    std::string french;
  };
  const Case cases[] = {
      {"program unknown",
       [](SelfUpdateSlot& slot) {
         UpdateContext context;
         context.state = &slot;
         context.program_path = []() -> std::expected<fs::path, std::string> { return std::unexpected("no link"); };
         clan_update_install_thread(Manifest{}, context);
       },
       "location of the program unknown: no link", "emplacement de l'exe inconnu : no link"},
      {"panic",
       [](SelfUpdateSlot& slot) {
         UpdateContext context;
         context.state = &slot;
         context.program_path = []() -> std::expected<fs::path, std::string> { throw std::runtime_error("boom"); };
         EXPECT_THROW(clan_update_install_thread(Manifest{}, context), std::runtime_error);
       },
       "internal error: boom", "erreur interne : boom"},
      {"restart, reason of the interface",
       [](SelfUpdateSlot& slot) {
         RestartPorts ports;
         ports.state = &slot;
         // With no function to ask, the reason is the interface's own "location unknown" and has
         // to be translated. In the first case the reason "no link" came from the function and
         // stays as it is.
         ports.program_path = nullptr;
         restart_updated_program("/x.old", ports);
       },
       "restart failed (location unknown): start Quillhaven again by hand",
       "redémarrage impossible (emplacement inconnu) : relance le Quillhaven à la main"},
      {"replacement, nested reason",
       [&](SelfUpdateSlot& slot) {
         // replace_executable knows nothing of the slot, so the test stores the returned error
         // there itself. The error is moved in as an object and not as text, which is what lets
         // its words change later.
         auto replaced = replace_executable(program, home.path() / "nothing", {});
         ASSERT_FALSE(replaced);
         slot.with(
             [&](UpdateState& state) { state.value = UpdateState::Failed{.error = std::move(replaced.error())}; });
       },
       "replacement failed (new program empty or missing): the old Quillhaven is put back",
       "remplacement impossible (nouvel exe vide ou absent) : l'ancien Quillhaven est remis en place"},
      {"work folder, nested reason with the system's words",
       [&](SelfUpdateSlot& slot) {
         // The reason is nested: the path and the system's words for an existing file stay the
         // same, while the words around them and the blank before the French colon change.
         auto installed = download_and_verify_update(update.url(), update.manifest(), program, work, update.key, slot);
         ASSERT_FALSE(installed);
         slot.with(
             [&](UpdateState& state) { state.value = UpdateState::Failed{.error = std::move(installed.error())}; });
       },
       "temporary file: " + work.string() + ": " + exists, "fichier temporaire : " + work.string() + " : " + exists},
  };
  for (const Case& c : cases) {
    SelfUpdateSlot slot;
    {
      const qh_test::LocaleScope english("en");
      // The failure is made once, in English. The French check below reads the same slot without
      // running the case again, so a text stored as finished words would still be English.
      c.fail(slot);
      EXPECT_EQ(failed_text(slot), c.english) << c.name;
    }
    const qh_test::LocaleScope french("fr");
    EXPECT_EQ(failed_text(slot), c.french) << c.name << ": the failure follows the language";
  }
}
