#include "quillhaven/integrations/self_update/self_update.hpp"

#include "../../support/files.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/network/http_clients.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using namespace quillhaven::integrations::self_update;
namespace fs = std::filesystem;

namespace {

using qh_test::read_file;

void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A signed update made by the openssl CLI and Python, served from 127.0.0.1.
struct UpdateServer {
  krev_core::TempDir dir{"qh-update-fixture"};
  std::string manifest_json;
  std::string archive;
  std::string key;
  std::string served_archive;  // what the server hands out as the archive
  int manifest_status = 200;
  std::string archive_moved_to;  // when set, the archive answers 302 with this address
  qh_test::LocalHttpServer server{[this](const qh_test::HttpRequest& request) {
    if (request.target == std::string(VERSION_FILE_PATH)) return qh_test::HttpReply{manifest_status, manifest_json};
    if (request.target.starts_with("/telechargement/") && !archive_moved_to.empty()) {
      return qh_test::HttpReply{302, "", "text/plain", archive_moved_to};
    }
    if (request.target.starts_with("/telechargement/")) return qh_test::HttpReply{200, served_archive};
    if (request.target == "/ailleurs/maj.zip") return qh_test::HttpReply{200, served_archive};
    return qh_test::HttpReply{404, ""};
  }};

  UpdateServer(const std::string& version, const std::string& zip_name, const std::string& member = "quillhaven.exe") {
    const auto script =
        qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/self_update/make_update_fixture.sh";
    const std::string command = "sh '" + script.string() + "' '" + dir.path().string() + "' '" + version + "' '" +
                                zip_name + "' '" + member + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    manifest_json = read_file(dir.path() / "manifest.json");
    archive = served_archive = read_file(dir.path() / "archive.zip");
    key = read_file(dir.path() / "key.hex");
  }
  Manifest manifest() const { return *parse_manifest(manifest_json); }
  std::string url() const { return server.url(std::string(VERSION_FILE_PATH)); }
  bool archive_requested() const {
    for (const auto& r : server.requests()) {
      if (r.target != VERSION_FILE_PATH) return true;
    }
    return false;
  }
};

std::string failed_text(SelfUpdateSlot& slot) {
  auto state = slot.copy();
  auto* failed = std::get_if<UpdateState::Failed>(&state.value);
  return failed ? failed->text : "<not failed>";
}

UpdateContext test_context(const UpdateServer& update, SelfUpdateSlot& slot, const fs::path& program,
                           const fs::path& temp) {
  UpdateContext context;
  context.version_file_url = update.url();
  context.verifying_key = update.key;
  context.state = &slot;
  context.program_path = [program]() -> std::expected<fs::path, std::string> { return program; };
  context.temp_folder = [temp] { return temp; };
  return context;
}

}  // namespace

TEST(UpdateCheck, SignedVersionFileGivesUpToDateOrAvailable) {
  for (const auto& [version, available] :
       {std::pair{"1.0.6", false}, std::pair{"v1.0.7", true}, std::pair{"1.0.6-rc.1", false}}) {
    UpdateServer update(version, "quillhaven-maj.zip");
    SelfUpdateSlot slot;
    clan_update_check_thread(test_context(update, slot, "/nonexistent", "/tmp"));
    const auto state = slot.copy();
    if (available) {
      ASSERT_TRUE(std::holds_alternative<UpdateState::Available>(state.value)) << version << failed_text(slot);
      EXPECT_EQ(std::get<UpdateState::Available>(state.value).manifest, update.manifest());
    } else {
      EXPECT_TRUE(std::holds_alternative<UpdateState::UpToDate>(state.value)) << version << failed_text(slot);
    }
    EXPECT_FALSE(update.archive_requested());
  }
}

TEST(UpdateCheck, FailuresBecomeFailedWithTheirText) {
  UpdateServer update("9.9.9", "quillhaven-maj.zip");
  SelfUpdateSlot slot;
  auto context = test_context(update, slot, "/nonexistent", "/tmp");

  // A signature over other fields (here: the version changed after signing) is refused whatever the version.
  update.manifest_json = update.manifest_json.replace(update.manifest_json.find("9.9.9"), 5, "9.9.8");
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé");

  update.manifest_json = R"({"version":"1.0.6","zip":"a.zip","sha256":"00","notes":""})";
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "fichier de version illisible (missing field `signature`)");

  update.manifest_json = "42";
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "fichier de version illisible (invalid type: number, expected struct Manifest)");

  update.manifest_status = 404;
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "le serveur du clan a répondu HTTP 404");

  update.manifest_status = 200;
  update.manifest_json = read_file(update.dir.path() / "manifest.json");
  context.verifying_key = "not a key";
  clan_update_check_thread(context);
  EXPECT_EQ(failed_text(slot), "clé de signature du Quillhaven invalide");

  context.version_file_url = "http://127.0.0.1:9/telechargement/version-quillhaven.json";
  context.verifying_key = update.key;
  clan_update_check_thread(context);
  EXPECT_TRUE(failed_text(slot).starts_with("serveur du clan injoignable (")) << failed_text(slot);
  EXPECT_FALSE(update.archive_requested());
}

TEST(UpdateInstall, ReplacesTheProgramAndKeepsTheOldOne) {
  UpdateServer update("1.2.0", "Quillhaven_1.2.0.ZIP");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  SelfUpdateSlot slot{UpdateState{UpdateState::Installing{"préparation..."}}};

  clan_update_install_thread(update.manifest(), test_context(update, slot, program, home.path()));
  const auto state = slot.copy();
  ASSERT_TRUE(std::holds_alternative<UpdateState::Installed>(state.value)) << failed_text(slot);
  const auto& installed = std::get<UpdateState::Installed>(state.value);
  EXPECT_EQ(installed.version, "1.2.0");
  EXPECT_EQ(installed.program, program);
  EXPECT_EQ(read_file(program).substr(0, 12), "NEW PROGRAM ");
  EXPECT_EQ(read_file(program.string() + ".old"), "OLD PROGRAM");
  for (const auto& entry : fs::directory_iterator(home.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("quillhaven-qrv-maj-")) << "work folder left behind";
  }
}

TEST(UpdateInstall, NothingIsRenamedUnlessTheArchiveIsTheSignedOne) {
  struct Case {
    const char* name;
    const char* signed_zip;
    const char* member;
    bool tamper;
    const char* text;
    bool archive_fetched;
  };
  const Case cases[] = {
      {"digest", "maj.zip", "quillhaven.exe", true,
       "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé", true},
      {"hidden name", ".maj.zip", "quillhaven.exe", false, "nom de l'archive refusé : .maj.zip", false},
      {"path in name", "a/b.zip", "quillhaven.exe", false, "nom de l'archive refusé : a/b.zip", false},
      {"not a zip name", "maj.exe", "quillhaven.exe", false, "nom de l'archive refusé : maj.exe", false},
      {"no program", "maj.zip", "other.exe", false, "quillhaven.exe absent de l'archive", true},
  };
  for (const auto& c : cases) {
    UpdateServer update("1.2.0", c.signed_zip, c.member);
    if (c.tamper) update.served_archive[update.served_archive.size() / 2] ^= 1;
    krev_core::TempDir home{"qh-update-home"};
    const fs::path program = home.path() / "quillhaven.exe";
    write_text(program, "OLD PROGRAM");
    SelfUpdateSlot slot;
    clan_update_install_thread(update.manifest(), test_context(update, slot, program, home.path()));
    EXPECT_EQ(failed_text(slot), c.text) << c.name;
    EXPECT_EQ(read_file(program), "OLD PROGRAM") << c.name;
    EXPECT_FALSE(fs::exists(program.string() + ".old")) << c.name;
    EXPECT_EQ(update.archive_requested(), c.archive_fetched) << c.name;
  }
}

// Both fetches are the updater's own: its user agent, and a redirect is an answer, not followed.
TEST(UpdateInstall, FetchesGoOutWithTheUpdaterAgentAndFollowNoRedirect) {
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
  ASSERT_EQ(requests.size(), 2U);
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.at("user-agent"), quillhaven::data::network::UPDATE_USER_AGENT) << request.target;
  }

  write_text(program, "OLD PROGRAM");
  fs::remove(program.string() + ".old");
  update.archive_moved_to = update.server.url("/ailleurs/maj.zip");
  clan_update_install_thread(update.manifest(), context);
  EXPECT_EQ(failed_text(slot), "le serveur du clan a répondu HTTP 302");
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
  for (const auto& request : update.server.requests()) EXPECT_NE(request.target, "/ailleurs/maj.zip");
}

TEST(UpdateInstall, UnsignedManifestDownloadsNothing) {
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  auto manifest = update.manifest();
  manifest.signature.clear();
  SelfUpdateSlot slot;
  clan_update_install_thread(manifest, test_context(update, slot, program, home.path()));
  EXPECT_EQ(failed_text(slot), "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé");
  EXPECT_TRUE(update.server.requests().empty());
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
}

TEST(UpdateInstall, WorkFolderIsMadeExclusively) {
  UpdateServer update("1.2.0", "maj.zip");
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  write_text(program, "OLD PROGRAM");
  // Someone else's link at the predictable name is refused, not followed.
  krev_core::TempDir elsewhere{"qh-update-elsewhere"};
  const fs::path work = home.path() / work_folder_name(1, 2);
  fs::create_directory_symlink(elsewhere.path(), work);
  SelfUpdateSlot slot;
  auto result = download_and_verify_update(update.url(), update.manifest(), program, work, update.key, slot);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::TempFile);
  EXPECT_TRUE(result.error().to_string().starts_with("fichier temporaire : " + work.string() + " : "));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
}

TEST(UpdateInstall, FailedReplacementPutsTheOldProgramBack) {
  krev_core::TempDir home{"qh-update-home"};
  const fs::path program = home.path() / "quillhaven.exe";
  const fs::path staged = home.path() / "quillhaven.exe.new";
  write_text(program, "OLD PROGRAM");
  write_text(staged, "NEW PROGRAM");
  int calls = 0;
  auto result = replace_program(staged, program, [&](const char* from, const char* to) {
    if (++calls == 2) {
      errno = EXDEV;
      return -1;
    }
    return ::rename(from, to);
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::ReplaceFailed);
  EXPECT_TRUE(result.error().to_string().ends_with(") : l'ancien Quillhaven est remis en place"));
  EXPECT_EQ(read_file(program), "OLD PROGRAM");
  EXPECT_FALSE(fs::exists(program.string() + ".old"));
  EXPECT_FALSE(fs::exists(staged));
}

TEST(UpdateVersions, SemanticOrderAndUnreadableTexts) {
  struct Case {
    const char* offered;
    const char* running;
    std::optional<bool> newer;
  };
  const Case cases[] = {
      {"1.0.7", "1.0.6", true},          {" v1.0.6 ", "1.0.6", false},       {"1.0.10", "1.0.9", true},
      {"1.0.6-rc.1", "1.0.6", false},    {"1.0.6", "1.0.6-rc.1", true},      {"1.0.6-rc.10", "1.0.6-rc.9", true},
      {"1.0.6+b7", "1.0.6", false},      {"2.0.0-alpha", "1.9.9", true},     {"1.0", "1.0.6", std::nullopt},
      {"01.0.6", "1.0.6", std::nullopt}, {"vv1.0.7", "1.0.6", std::nullopt}, {"", "1.0.6", std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = is_newer_version(c.offered, c.running);
    if (c.newer) {
      ASSERT_TRUE(result) << c.offered;
      EXPECT_EQ(*result, *c.newer) << c.offered << " vs " << c.running;
    } else {
      ASSERT_FALSE(result) << c.offered;
      EXPECT_EQ(result.error().to_string(), std::string("numéro de version illisible : ") + c.offered);
    }
  }
}

TEST(UpdateManifest, ArrayFormAndWorkFolderNames) {
  auto manifest = parse_manifest(R"(["1.1.0","a.zip","ab","sig","notes"])");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->notes, "notes");
  EXPECT_FALSE(parse_manifest(std::string(100, '[') + std::string(100, ']')));
  EXPECT_EQ(work_folder_name(4242, 1'700'000'000'123'456'789), "quillhaven-qrv-maj-4242-1700000000123456789");
  EXPECT_EQ(work_folder_name(1, -5), "quillhaven-qrv-maj-1-0");
  EXPECT_NE(work_folder_name(1, 1'700'000'000'000'000'001), work_folder_name(1, 1'700'000'000'000'000'002))
      << "two installs in one second";
}

TEST(UpdateInstall, APanickingJobLeavesFailedNotInstalling) {
  SelfUpdateSlot slot{UpdateState{UpdateState::Installing{"préparation..."}}};
  UpdateContext context;
  context.state = &slot;
  context.program_path = []() -> std::expected<fs::path, std::string> { throw std::runtime_error("boom"); };
  EXPECT_THROW(clan_update_install_thread(Manifest{}, context), std::runtime_error);
  EXPECT_EQ(failed_text(slot), "erreur interne : boom");
}
