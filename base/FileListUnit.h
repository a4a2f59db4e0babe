#pragma once
// A list of files gathered from several folders (setup's file lists, the XML
// database's file list). Items are reference-counted, so one file item can sit
// in several lists at once.
//
// Folders are absolute ("/" at the start; "\" is read as "/") and are kept
// with a trailing "/". A folder that names a drive ("C:\...") or a Windows
// network share (two leading backslashes) cannot be resolved here and counts
// as not absolute.

#include <cstdint>
#include <functional>
#include <string>

#include "base/RefCountedUnit.h"

class TFileItem : public TReferenceCountedObject_rca {
 public:
  // Two values reset to 0 whenever the item is refreshed; users of the list
  // keep their own state in them.
  int64_t stateValue = 0;
  uint8_t stateFlag = 0;
  std::string name;        // the file name as found on disk
  std::string folder;      // with trailing "/"
  int64_t size = 0;        // bytes
  uint32_t attributes = 0; // st_mode of the file
  int64_t lastWrite = 0;   // modification time, nanoseconds since 1970-01-01 UTC
  bool exists = false;

  // folder + name; '' unless both are set.
  void fullPath(std::string &path) const;
  // Looks the file up (files only, never folders; a name that is missing in
  // this spelling is looked for without regard to case). When found, name
  // (as spelled on disk), folder, size, attributes and lastWrite are stored,
  // the state values reset and exists set; otherwise exists becomes False.
  bool refresh(const std::string &folder, const std::string &name);
  // Stores a given (non-empty) folder and name; with refresh True, refresh
  // follows on the stored folder and name.
  void setPath(const std::string &folder, const std::string &name, bool refresh);
};

// Makes a new item for a list: TFileItem or a descendant.
using TFileItemClass = std::function<TFileItem *()>;

class TFileList_MultiFolders : public TListOfRCObjects {
 public:
  TFileItemClass itemClass;

  explicit TFileList_MultiFolders(TFileItemClass itemClass = nullptr);

  // The item at the index as a file item (nullptr out of range).
  TFileItem *getItem(int32_t index) const;

  // The item with exactly this folder and name (case-sensitive), made and
  // added when there is none. A folder that is not absolute shows the
  // invalid-path message with the folder and gives nullptr.
  TFileItem *addFile(const std::string &folder, const std::string &name);
  // Adds the non-empty files of the folder that match the mask (Windows-style
  // "*" and "?", without regard to case; "*.*" matches every name). Files
  // already listed for that folder are refreshed, not added again. Nothing
  // (0) for a folder that is not absolute or longer than 256 characters;
  // entries whose folder and name have 260 characters or more are skipped.
  // Returns the number of new items.
  int32_t addFolderFiles(const std::string &folder, const std::string &mask);
  // addFolderFiles for the folder and, recursively, all its sub-folders (each
  // real folder once, so a link back up the tree does not loop). Returns the
  // number of new items; 0 for a folder that is not absolute.
  int32_t addFolderTree(const std::string &folder, const std::string &mask);
  // The index of the first item with this folder and name, both compared
  // without regard to case; -1 when none.
  int32_t indexOfFile(const std::string &folder, const std::string &name) const;
  // Deletes every item found by indexOfFile; True when one was deleted.
  bool removeFile(const std::string &folder, const std::string &name);
};
