/*
 * Manages a temporary folder for one test. The constructor creates a uniquely named folder, the
 * members write, read, test and list files by name under it, and the destructor deletes the whole
 * tree.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace boolsaxs::testing_support {

ScratchDir::ScratchDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string
    // ending in exactly those six characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "boolsaxs-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    // trunc drops earlier content and binary keeps CR LF bytes as given; the stream state
    // afterwards covers both open and write failures.
    std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + name);
}

std::string ScratchDir::Read(const std::string& name) const {
    std::ifstream file(PathOf(name), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    // Binary mode reads to end of file, returning the bytes unchanged, and an empty string for an
    // empty file.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator order is unspecified, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace boolsaxs::testing_support
