#pragma once
// INI files as the system keeps them: section and key names match case-insensitively, values
// are kept verbatim, sections keep their order across a rewrite, CRLF and LF both read,
// 8-bit text read as is. Saving writes a temporary file beside the old one and renames it over,
// so a crash never leaves half a file.
#include <string>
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
  struct Entry {
    std::string key, value;
    bool isKey = true;  // false: a comment or other line kept as it was
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* Find(const std::string& section) const;
  Section* Find(const std::string& section);
  void Parse(const std::string& text);

  std::string path_;
  std::vector<Entry> preamble_;  // lines before the first section
  std::vector<Section> sections_;
};

// Reads and writes whole files; errors name the file.
std::string ReadWholeFile(const std::string& path);
// Writes to "<path>.tmp-XXXXXX" in the same folder and renames it over path.
void WriteFileAtomic(const std::string& path, const std::string& data);

}  // namespace vek
