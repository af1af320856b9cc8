/*
 * Checks that entity specs and game constants load through a BuildVfs, from the packed sample
 * build and from a nearly empty in-memory file system. The first test compares the packed files
 * with the unpacked copy, so both trees must be in the sample directory. The second follows a
 * missing file up to the reported error, then checks that constants fall back where specs fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dovuzeruro/data/idx.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro;

const std::filesystem::path kSample = qh_test_paths::sample_dir();

// The sample build's packed files, as the game reads them.
data::BuildVfs sample_vfs() {
  std::vector<std::filesystem::path> names;
  for (const auto& build : std::filesystem::directory_iterator(kSample / "bin")) {
    for (const auto& entry : std::filesystem::directory_iterator(build.path() / "idx")) names.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting hands the index files over in the same order
  // on every run.
  std::sort(names.begin(), names.end());
  std::vector<data::IdxFile> files;
  for (const auto& name : names) files.push_back(data::IdxFile::read(name).value());
  return data::BuildVfs(data::IdxVfs::from_idx_files(files, kSample / "res_packages").value());
}

TEST(VfsLoading, PackedFilesReadLikeThePlainCopy) {
  data::BuildVfs vfs = sample_vfs();
  rpc::FolderFileSource plain(kSample / "unpacked");

  auto packed_specs = rpc::load_entity_specs(vfs);
  auto plain_specs = rpc::load_entity_specs(plain);
  ASSERT_TRUE(packed_specs) << packed_specs.error().to_string();
  ASSERT_TRUE(plain_specs);
  EXPECT_EQ(*packed_specs, *plain_specs);

  rpc::GameConstants constants = rpc::GameConstants::from_vfs(vfs);
  EXPECT_EQ(constants, rpc::GameConstants::from_files(plain));
  // Guards the comparison above: two sources that both fell back to the built-in tables would also
  // be equal.
  EXPECT_NE(constants, rpc::GameConstants::builtin());
}

TEST(VfsLoading, ReadFailureKeepsTheFileSystemError) {
  // Only alias.xml exists here, so reading entities.xml has to fail.
  data::BuildVfs vfs(std::make_shared<data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
      {"scripts/entity_defs/alias.xml", {'<', 'a', 'l', 'i', 'a', 's', 'e', 's', '/', '>'}}}));
  auto specs = rpc::load_entity_specs(vfs);
  ASSERT_FALSE(specs);
  EXPECT_EQ(specs.error().kind, rpc::GameFileError::Kind::Read);
  EXPECT_EQ(specs.error().file, "scripts/entities.xml");
  ASSERT_TRUE(specs.error().cause);
  const auto* vfs_error = specs.error().cause->find<data::VfsError>();
  ASSERT_NE(vfs_error, nullptr);
  EXPECT_EQ(vfs_error->kind, data::VfsErrorKind::NotFound);
  EXPECT_EQ(specs.error().cause->message(), "failed to open file");

  // Nothing readable: every group keeps its built-in tables.
  EXPECT_EQ(rpc::GameConstants::from_vfs(vfs), rpc::GameConstants::builtin());
}

}  // namespace
