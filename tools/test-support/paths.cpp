#include "qh_test_paths/paths.hpp"

namespace qh_test_paths {

const std::filesystem::path& source_dir() {
  static const std::filesystem::path dir = QH_SOURCE_DIR;
  return dir;
}

const std::filesystem::path& binary_dir() {
  static const std::filesystem::path dir = QH_BINARY_DIR;
  return dir;
}

const std::filesystem::path& sample_dir() {
  static const std::filesystem::path dir = QH_SAMPLE_DIR;
  return dir;
}

}  // namespace qh_test_paths
