#pragma once
// INI files as the system keeps them: section and key names match case-insensitively, values
// are kept verbatim, sections and keys keep their order across a rewrite, CRLF and LF both read,
// 8-bit text read as is. A repeated section header continues the first section of that name
// (its keys join it); a repeated key keeps its first place and takes the last value. Sections
// and keys are indexed, so loading and every look-up cost the same per key however large the
// file. Saving writes a temporary file beside the file (beside the target of a symbolic link,
// which stays a link) and renames it over, keeping the old file's permission bits, so a crash
// never leaves half a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vek {

class TIniFile {
 public:
  // Loads the file when it exists; a missing file is an empty INI. A file that exists but
  // cannot be read raises EFileError naming it.
  explicit TIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& section) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // Writes the whole file atomically (raises EFileError naming the file on failure).
  void UpdateFile() const;
  std::string ToText() const;

 private:
  enum class eLine : uint8_t { Key, Text, Erased };  // Text: a comment or other line kept as it was
  struct Entry {
    std::string key, value;
    eLine kind = eLine::Key;
  };
  // Entries in file order; erased keys stay as holes so that the index keeps its positions.
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> keys;  // folded key name -> entry
    size_t holes = 0;                              // erased entries
    bool erased = false;
    const Entry* FindKey(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
  };
  const Section* Find(const std::string& section) const;
  Section* Find(const std::string& section);
  Section& FindOrAdd(const std::string& section);
  void Parse(const std::string& text);

  std::string path_;
  Section preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> index_;  // folded section name -> live section
  size_t holes_ = 0;                               // erased sections
};

// The largest file read as input: a full 16 MiB firmware image as HEX or S-record text (16 data
// bytes a line, about 48 MB) with room to spare.
constexpr int64_t cMaxInputFile = 64 * 1024 * 1024;
// Reads and writes whole files; errors name the file. Only a regular file up to maxBytes is read
// (a device such as /dev/zero, a pipe or a folder is refused before anything is read): a folder
// gives "Cannot read file \"<path>\": Is a directory", another kind "... not a regular file",
// a larger file "... N bytes, more than M".
std::string ReadWholeFile(const std::string& path, int64_t maxBytes = cMaxInputFile);
// The one writer of every file the tool writes: a new temporary file of a unique name in the
// destination's folder (created exclusively, so no link is followed), the mode of the file it
// replaces, flushed to disk, then renamed over the file and the folder flushed. The file is path
// or, when path is a symbolic link (or a chain of them), the file it finally points to, so the
// link stays. An existing file without any write permission is read-only and refused: "Cannot
// write file \"<path>\": the file is read-only".
void WriteFileAtomic(const std::string& path, const std::string& data);

// An advisory lock (flock) on a lock file that is never replaced, so that it holds across the
// atomic rewrites of the file it guards. Released by Unlock or when the object goes.
class TFileLock {
 public:
  explicit TFileLock(std::string path) : path_(std::move(path)) {}
  ~TFileLock() { Unlock(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // Takes the lock without waiting; false while another holder has it. Raises when the lock
  // file cannot be made.
  bool TryLock();
  void Unlock();
  bool Held() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace vek
