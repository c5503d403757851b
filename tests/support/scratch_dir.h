// A fresh temporary folder for one test, removed with its files afterwards.
#pragma once

#include <string>
#include <vector>

namespace boolsaxs::testing_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

    // Writes or reads a file of the folder byte for byte.
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // The names of the entries of the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

}  // namespace boolsaxs::testing_support
