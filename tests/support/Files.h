// Files - temporary folders and whole-file helpers for the tests.
//
//   kb::test::TempDir dir("kb-item");       // a fresh folder, removed with its contents
//   kb::test::WriteFile(dir / "s.txt", "tap 10 10\n");
//   std::string bytes = kb::test::ReadFile(dir / "s.txt");
//
// Folders go under $TMPDIR (or /tmp). A folder that cannot be made is an exception, never an
// empty path that would put the test's files elsewhere. Removal first gives back the owner's
// rights on every folder inside, so a test may leave read-only folders behind.
#pragma once

#include <string>
#include <vector>

namespace kb::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kb-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Path of name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Replaces a file's bytes (binary, exact).
void WriteFile(const std::string& path, const std::string& bytes);
// A file's bytes; "" when it is missing.
std::string ReadFile(const std::string& path);
// A file's bytes into bytes; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);
// The lines of text, without their "\n".
std::vector<std::string> Lines(const std::string& text);

}  // namespace kb::test
