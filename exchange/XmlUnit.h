#pragma once
// The program's own XML reader and writer, and a database kept in one XML
// file.
//
// The reader turns XML text into a tree of element nodes that keeps, per
// element, its name (as an index into the document's name table), its
// attribute text (parsed on first access), its character data and its child
// elements. It is forgiving: it never stops on malformed input; it sets
// parseError and goes on. The shape of the tree follows from the reading
// rules:
//  - all character data of an element is joined into its `text`, whatever
//    child elements stand between the runs; line breaks and tabs at both ends
//    of a run are dropped, blanks are kept;
//  - an element without attributes, text and children is not kept;
//  - comments, declarations and processing instructions leave no trace.
//
// Design notes:
//  1. Nothing here recurses over the tree: reading, writing, searching and
//     freeing walk with their own stacks, so a deeply nested input can not
//     exhaust the call stack.
//  2. Character references are decoded in one pass: "&#38;lt;" stays "&lt;".
//     References above U+FFFF become surrogate pairs.
//  3. A quoted attribute value may hold ">"; any white space, not only the
//     blank, ends an element name.
//  4. Element names compare case-sensitively, attribute names without regard
//     to case.
//  5. The document remembers the last node found by id; freeing a node
//     forgets it there. A search within a subtree only takes the remembered
//     node when it lies in that subtree (a record of another table is no
//     hit).
//  6. A save replaces the whole file (temporary file, flush, rename).
//
// Database layer (TQuelmXmlFile as a TQuelmDatabaseBasis): a file whose
// document element holds "TABLES", one "Table" per table and one record
// element ("Ds") per record; a value of a record is an attribute or a child
// element of that name (the attribute wins when both exist).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/FileListUnit.h"
#include "base/OwnedObjectUnit.h"
#include "base/WideSLUnit.h"
#include "data/DatabasesUnit.h"

class TQuelmXmlFile;
class TFsReplaceWriter;

class TQuelmXmlNode : public TObject {
 public:
  TQuelmXmlNode(TQuelmXmlFile *owner, TQuelmXmlNode *parent) : parent(parent), owner(owner) {}
  ~TQuelmXmlNode() override;
  TQuelmXmlNode(const TQuelmXmlNode &) = delete;
  TQuelmXmlNode &operator=(const TQuelmXmlNode &) = delete;

  int32_t nameIndex = 0;
  std::u16string attributeText;
  std::unique_ptr<TWStringList> attributes;  // "name=value", values decoded
  std::u16string text;
  bool isEmpty = false;
  std::vector<std::unique_ptr<TQuelmXmlNode>> children;
  TQuelmXmlNode *parent = nullptr;  // not owned
  TQuelmXmlFile *owner = nullptr;   // not owned

  // All operations accept a null node (this == nullptr is not allowed in
  // C++, so they are static where a null node must be handled).
  static std::u16string getName(const TQuelmXmlNode *node);
  // A new last child made from a tag text ("name attr=\"1\"", "name/").
  static TQuelmXmlNode *addChild(TQuelmXmlNode *node, const std::u16string &tagText);
  // The children of that name (all for an empty name); the caller owns the
  // list, not the nodes.
  static std::vector<TQuelmXmlNode *> childrenNamed(const TQuelmXmlNode *node, const std::u16string &name);
  static TQuelmXmlNode *findChild(const TQuelmXmlNode *node, const std::u16string &name);
  static std::u16string childText(const TQuelmXmlNode *node, const std::u16string &name);
  static std::string childTextUtf8(const TQuelmXmlNode *node, const std::u16string &name);
  static std::u16string getAttribute(TQuelmXmlNode *node, const std::u16string &name);
  static void setAttribute(TQuelmXmlNode *node, const std::u16string &name, const std::u16string &value);
  // The attribute; when it is empty, the text of the child of that name.
  static std::u16string getValue(TQuelmXmlNode *node, const std::u16string &name);
  // Into the child element of that name when there is one, else the attribute.
  static void setValue(TQuelmXmlNode *node, const std::u16string &name, const std::u16string &value);
  static TQuelmXmlNode *findChildWithAttribute(TQuelmXmlNode *node, const std::u16string &elementName,
                                               const std::u16string &attributeName, const std::u16string &value);
  static TQuelmXmlNode *findOrAddChildWithAttribute(TQuelmXmlNode *node, const std::u16string &elementName,
                                                    const std::u16string &attributeName, const std::u16string &value);
  // Depth-first, document order, attribute "id" compared exactly.
  static TQuelmXmlNode *findById(TQuelmXmlNode *node, const std::u16string &id);
  // The largest number of an "id" attribute in the subtree ("ds12" counts 12,
  // "ds12b" and "ta3F5A" count -1); -1 when there is none.
  static int32_t maxNumericId(TQuelmXmlNode *node);
  // Adds child names, then attribute names, each once. A missing list is
  // made (case-insensitive); the caller owns it.
  static void collectFieldNames(TQuelmXmlNode *node, TWStringList *&list);
  // Exchanges the node with its previous sibling.
  static void moveUp(TQuelmXmlNode *node);
  // Appends the node as indented XML text. With a file, the buffer is
  // written out whenever it holds more than 204,800 characters; false when
  // such a write fails.
  static bool writeTo(TQuelmXmlNode *node, std::u16string &buffer, const std::string &indent, TFsReplaceWriter *file);

  // Parses attributeText into attributes when not done yet.
  void ensureAttributes();
  // Rebuilds attributeText from attributes (when parsed).
  void rebuildAttributeText();
  // Detaches a child and frees it.
  void removeChild(TQuelmXmlNode *child);
};

// The id key of a table: 16 hexadecimal digits from the current time, the
// fast-changing digits first. Keys made one after the other always differ.
std::string uniqueTimeKey();

class TXmlFilelist;

class TKnownTable : public TObject {
 public:
  std::u16string id, guid;
  TQuelmXmlNode *node = nullptr;            // not owned
  std::unique_ptr<TWStringList> fieldNames;
  bool fieldNamesComplete = false;
};

class TQuelmXmlFile : public TQuelmDatabaseBasis {
 public:
  explicit TQuelmXmlFile(TXmlFilelist *list = nullptr);
  ~TQuelmXmlFile() override;

  // --- document ---
  int64_t fileStamp = -1;  // last-write stamp after the last load or save
  bool modified = false;
  bool writeBom = true;
  bool parseError = false;
  bool useCData = true;
  std::unique_ptr<TQuelmXmlNode> root;
  TWStringList names;  // case-sensitive
  std::u16string lastSearchedId;
  TQuelmXmlNode *lastFoundNode = nullptr;

  // --- database defaults ---
  std::string activeField = "v";
  std::string inactiveValue = "0";
  std::string idPrefix = "ds";
  std::string datasetElement = "Ds";
  std::unique_ptr<TObjectOwnerList> knownTables;  // of TKnownTable
  TXmlFilelist *fileList = nullptr;

  virtual void clear();
  void parseText(std::u16string &text);
  // 8-bit text in a code page (0 the system ANSI code page, 65001 UTF-8).
  void parseBytes(std::string &bytes, int codePage);
  TStandardResult loadFromFile(const std::string &name);
  // Writes the document to the name (or fileName when empty).
  bool saveToFile(const std::string &name);
  int32_t nameIndexOf(const std::u16string &name) const;
  int32_t nameIndexOrAdd(const std::u16string &name);
  TQuelmXmlNode *documentElement(const std::u16string &name = u"");
  TQuelmXmlNode *documentChild(const std::u16string &name);
  TQuelmXmlNode *ensureDocumentChild(const std::u16string &documentName, const std::u16string &childName);
  TQuelmXmlNode *findById(const std::u16string &id);

  // --- database operations ---
  void setDatabaseDefaults();
  void getFileGuid(std::string &text) override;
  bool isOwnGuid(const std::string &text) override;
  void getTitle(std::string &text) override;
  TDatasetBasis *createDataset(int32_t index) override;
  TObjectOwnerList *getTables() override;
  // The base class names tables by their index in getTables' list and
  // records by number (idPrefix + number); these forward to the forms below.
  void listRecords(int32_t table, bool filtered, TWStringList *&list, bool &status) override;
  void readRecords(int32_t table, int64_t recordId, bool sample, TWStringList *&list) override;
  // One line per record: its "f1" value (else its id) with the node as object.
  void listRecords(const std::u16string &table, bool activeOnly, TWStringList *&list, int32_t &status);
  // The field names of one record, or of the table's records (sampled).
  void readRecords(const std::u16string &table, const std::u16string &recordId, bool sample, TWStringList *&list);
  void getSetting(std::u16string &text, const std::u16string &name) override;
  void setSetting(const std::u16string &name, const std::u16string &value) override;
  int32_t getItemCount() override;
  bool save() override;

  TQuelmXmlNode *findTable(const std::u16string &table);
  TKnownTable *findKnownTable(const std::u16string &text);
  // A temporary document holding the parsed setting "FileSettings".
  std::unique_ptr<TQuelmXmlFile> fileSettingsDocument();
  void setFileName(const std::string &name);

  // Internal: keeps the cached largest id in step with changes.
  void noteIdChanged(const std::u16string &id);
  void invalidateMaxId() { maxIdValid_ = false; }
  void forgetNode(const TQuelmXmlNode *node);
  // Counts the times the tree was dropped; a data set's remembered node is
  // only good within one generation.
  uint64_t generation = 0;

 private:
  void newRoot();
  void dropTree();
  bool bulkFree_ = false;
  std::unordered_map<std::u16string, int32_t> nameIndex_;
  int32_t maxId_ = -1;
  bool maxIdValid_ = false;
};

// The reading of TQuelmXmlFile::parseText in a compact, read-only form for
// large files: the same elements, names and texts, at a small multiple of
// the text's size. The text is kept once; per element there is one small
// entry in document order (a subtree is the range of entries up to its
// end), whose text is a range of the kept text, decoded apart only where a
// reference or several runs make it differ. Of attributes only whether an
// element has any is kept. Elements are numbers; -1 is none.
class TXmlCompactDocument {
 public:
  // Reads the text, which it keeps; room for the expected number of
  // elements is made at once. A text of 512 Mi characters or more is not
  // read (parseError).
  void parse(std::u16string text, size_t expectedElements = 0);
  bool parseError = false;

  int32_t documentElement() const;
  std::u16string name(int32_t element) const;
  // -1 when no element has the name.
  int32_t nameIndexOf(const std::u16string &name) const;
  bool hasName(int32_t element, int32_t nameIndex) const {
    return element >= 0 && entries_[size_t(element)].name == nameIndex;
  }
  // The index of the element's name (-1 for none).
  int32_t nameIndexOfElement(int32_t element) const { return element >= 0 ? entries_[size_t(element)].name : -1; }
  bool hasAttributes(int32_t element) const;
  std::u16string text(int32_t element) const;
  // The same in place (valid while the document lives).
  std::u16string_view textView(int32_t element) const;
  // Children in document order: firstChild, then nextChild until -1.
  int32_t firstChild(int32_t element) const;
  int32_t nextChild(int32_t element, int32_t child) const;
  // The first child of that name (the first child at all for an empty
  // name), and its text.
  int32_t findChild(int32_t element, const std::u16string &name) const;
  std::u16string childText(int32_t element, const std::u16string &name) const;

 private:
  friend struct TCompactSink;
  // The bits of TEntry::info: the text's length, whether there are
  // attributes, and where the text lies (kind 0: in data_).
  enum : uint32_t {
    kLengthMask = (1u << 29) - 1,
    kHasAttributes = 1u << 29,
    kPooled = 1u << 30,
    kJoined = 2u << 30,
    kKind = 3u << 30
  };
  struct TEntry {
    int32_t name;
    uint32_t end;     // the entry after the subtree
    uint32_t textAt;  // in data_, pool_ or joined_ (by the kind in info)
    uint32_t info;    // length, kHasAttributes, kind
  };
  std::u16string data_, pool_;        // the text; texts with references decoded
  std::vector<std::u16string> joined_;  // texts of several runs
  std::vector<TEntry> entries_;
  std::vector<std::u16string> names_;
  std::unordered_map<std::u16string, int32_t> nameIndex_;
  // The index (-1: none) last found for a name, in a place chosen by the
  // address of the text asked with: an import asks for the same few names,
  // kept in one place, for every element (some of them absent). A hint
  // holds for the name it keeps, until the next parse.
  struct TNameHint {
    std::u16string name;
    int32_t index = -1;
    bool known = false;
  };
  mutable std::array<TNameHint, 16> nameHints_;
};

// Gives the node an id (prefix + uniqueTimeKey) when it has none; without a
// prefix: "ds" for "Ds", "ta" for "Table", else "id".
void ensureNodeId(TQuelmXmlNode *node, const std::string &prefix);

class TXMLDataset : public TDatasetBasis {
 public:
  TXMLDataset(TQuelmDatabaseBasis *database, int32_t index) : TDatasetBasis(database, index) {}
  int32_t recordNumber = 0;
  TQuelmXmlNode *node = nullptr;  // not owned

  void getValue(std::string &text, const std::string &name) override;
  void setValue(const std::string &name, const std::string &value) override;
  bool isPresent() override;
  TQuelmXmlNode *findNode();

 private:
  uint64_t generation_ = 0;
};

class TXmlFilelistItem : public TFileItem {
 public:
  ~TXmlFilelistItem() override;
  TQuelmXmlFile *database = nullptr;  // not owned
};

class TXmlFilelist : public TFileList_MultiFolders {
 public:
  TXmlFilelist();
  // Loads every existing entry that has no database yet; entries that fail
  // are marked as not existing.
  virtual void loadAll();
  TXmlFilelistItem *itemOf(const TQuelmXmlFile *database) const;
};

// The unit's own file list (made on first use).
TXmlFilelist *xmlFileList();
