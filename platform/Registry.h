#pragma once
// The program's registry keys, kept as plain text files.
//
// A key path such as "\Software\Quelm\Vaultra" in one of two hives is one file
//   $XDG_CONFIG_HOME/Quelm/Vaultra/Registry/<hive>/Software/Quelm/Vaultra.reg
// (hive "CurrentUser" or "LocalMachine"; both live in the user's own folder,
// because the program is installed per user). The file holds one value per
// line:
//   name=text                 a string value
//   name:expand=text          an expandable string value
//   name:binary=0a1b...       a binary value, as hexadecimal
//   name:dword=123            a 32-bit number
// Bytes that would break the line form are written as "\xHH" (and "\" as
// "\\"), so whole texts with line breaks survive as one value; in names "="
// and ":" are escaped the same way. Lines starting with "#" are comments.
//
// Every change re-reads the file, so that values another instance wrote in
// the meantime are kept, and rewrites it whole: a temporary file in the same
// folder is written, flushed to disk, renamed over the key file and the
// folder is flushed. A failed write leaves the old file as it was. Key files
// are created with mode 0600, their folders with 0700. Between instances the
// last writer of a value wins.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

enum TRegHive : int { rhCurrentUser = 0, rhLocalMachine = 1 };

// The data types as the registry numbers them (0: nothing read).
enum TRegDataType : uint32_t {
  rdNone = 0,
  rdString = 1,
  rdExpandString = 2,
  rdBinary = 3,
  rdInteger = 4,
};

struct TRegValue {
  TRegDataType type = rdNone;
  std::string data;  // the text, the bytes of a binary value, or the number in decimal
};

// Folder that holds all key files: $XDG_CONFIG_HOME/Quelm/Vaultra/Registry
// ($HOME/.config when XDG_CONFIG_HOME is not set).
std::filesystem::path registryRootFolder();
// The file of a key path ("\A\B" or "/A/B"); empty when the path is empty or
// holds a part "." or "..".
std::filesystem::path registryKeyFile(TRegHive hive, const std::string &keyPath);

// One open key, in the manner of the platform registry class: open a key,
// then read and write its values.
class TRegistry {
 public:
  explicit TRegistry(TRegHive hive = rhCurrentUser) : hive_(hive) {}

  TRegHive hive() const { return hive_; }
  void setHive(TRegHive hive) { closeKey(); hive_ = hive; }

  // Opens a key for reading and writing; with canCreate a missing key is
  // created (its file written empty). False when the key is missing (without
  // canCreate) or cannot be created.
  bool openKey(const std::string &keyPath, bool canCreate);
  // Opens an existing key for reading only.
  bool openKeyReadOnly(const std::string &keyPath);
  void closeKey();
  bool isOpen() const { return !file_.empty(); }

  bool keyExists(const std::string &keyPath) const;
  // Removes the key with all its sub-keys, then every key folder above it
  // that this left empty (up to the hive); True when the key is gone
  // afterwards. A key that did not exist counts as gone.
  bool deleteKey(const std::string &keyPath);
  // The names of the key's direct sub-keys, sorted without regard to case
  // (as the registry lists them); a sub-key that only holds sub-keys of its
  // own is listed too. False (names empty) when the key has no file and no
  // sub-keys, or the path is invalid.
  bool getKeyNames(const std::string &keyPath, std::vector<std::string> &names) const;

  bool valueExists(const std::string &name);
  TRegDataType getDataType(const std::string &name);
  // False when the value is missing or the key is not open.
  bool readValue(const std::string &name, TRegValue &value);
  // The text of a string value; "" when missing or of another type.
  std::string readString(const std::string &name);
  std::vector<std::string> getValueNames();

  bool writeString(const std::string &name, const std::string &value);
  bool writeExpandString(const std::string &name, const std::string &value);
  bool writeBinaryData(const std::string &name, const std::string &bytes);
  bool writeInteger(const std::string &name, int32_t value);
  bool writeValue(const std::string &name, const TRegValue &value);
  // True when the value is gone afterwards.
  bool deleteValue(const std::string &name);

  // errno of the last failed file operation (0 when none).
  int lastError() const { return lastError_; }

 private:
  // Value names are found without regard to case, as the registry does.
  struct TNoCaseLess {
    bool operator()(const std::string &a, const std::string &b) const;
  };
  using TValueMap = std::map<std::string, TRegValue, TNoCaseLess>;
  bool load(TValueMap &values);
  bool save(const TValueMap &values);

  TRegHive hive_;
  std::filesystem::path file_;
  std::string keyPath_;
  bool readOnly_ = false;
  int lastError_ = 0;
};
