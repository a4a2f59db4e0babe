#pragma once
// The print order: what a document is (record kind, transfer kind, template,
// file type, margins, page furniture), the placeholder values it is filled
// with, and what became of it (its file, whether that is temporary, whether
// it was signed or changed).
//
// Every receipt, protocol and list starts as one TPrintOrder. The caller
// fills it (or lets the print-or-export window fill it from the user's
// choices), hands it to the output routes and frees it; the order frees what
// it adopted: its sampler, an owned data table and an adopted attached object
// (such as the done transfers of a receipt).
//
// Placeholders: a template names values such as "person.name", "doc.title" or
// "now.date"; resolvePlaceholder answers them from the sampler's values, the
// document's own data, the record store and the field dictionary. For HTML
// (the sampler's htmlOutput) values are HTML-escaped, except the markup made
// here ("list", "image", "doc.css"); the door names of "doors" are escaped and
// then get "<br>" for their line breaks.

#include <cstdint>
#include <functional>
#include <string>

#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/OwnedObjectUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "platform/RtlDate.h"

// Page margins: whole millimetres as texts of at most 7 characters; an empty
// margin takes its default (left 22, right 15, top 16, bottom 16).
struct TPrintMargins {
  std::string left, right, top, bottom;

  bool operator==(const TPrintMargins &other) const = default;
};

// Default margin texts.
inline constexpr const char *defaultMarginLeft = "22";
inline constexpr const char *defaultMarginRight = "15";
inline constexpr const char *defaultMarginTop = "16";
inline constexpr const char *defaultMarginBottom = "16";

// Fills the empty margins with their defaults.
void fillDefaultMargins(TPrintMargins &margins);
// A margin text as a whole number of millimetres; 0 when it is not a number.
int32_t marginToInt(const std::string &text);

// One print template as stored in a record of class 69.
struct TTemplateDsRec {
  int64_t id = 0;            // the template record, 0 for none
  std::string name;          // "n"
  uint8_t dsKind = 0;        // "dskind"
  int32_t transType = 0;     // "transtype"
  std::string useWord;       // "useWord": non-empty when a Word file is filled
  std::string wordFileName;  // "WordFN", possibly with the "*DataPath*" prefix
  std::string html;          // "html"
  uint64_t editStamp = 0;    // compared instead of the HTML itself
  TPrintMargins margins;     // "MarginLeft" ... "MarginBottom"
};

// A template with the route decided for it (OutputQuittungUnit's solveTemplate).
struct TTemplateSolutionRec {
  TTemplateDsRec ds;
  bool useWord = false;      // the Word route is taken
  int32_t solution = 0;      // outcome code of the template choice
  std::string wordFile;      // full path of the Word file to fill
  std::string html;          // the HTML to fill
};

// Transfer kinds of documents.
inline constexpr int32_t ttIssue = 2;
inline constexpr int32_t ttReturn = 3;
inline constexpr int32_t ttDefect = 4;
inline constexpr int32_t ttLoss = 5;
inline constexpr int32_t ttReturnOverview = 8;
inline constexpr int32_t ttHandoverOverview = 9;
inline constexpr int32_t ttList = 10;

// File types of an order.
inline constexpr int32_t ftSpreadsheet = 1;
inline constexpr int32_t ftWord = 2;
inline constexpr int32_t ftPdf = 3;

// Output kinds and results.
inline constexpr int32_t okNormal = 0;
inline constexpr int32_t okPreview = 3;
inline constexpr int32_t orExportShown = 1;
inline constexpr int32_t orWordOpened = 2;
inline constexpr int32_t orPdfOpened = 3;
inline constexpr int32_t orPdfToPad = 4;

// The placeholder values of one document.
class TValuesSampler : public TOwnerObject {
 public:
  TValuesSampler();

  std::string title;                 // "doc.title"
  int64_t mainItem = 0;              // the record the document is about
  TIdsOfClasses itemsByClass{};      // one record per class; 5 is the person
  TStringList values;                // name=value, set by the caller
  TStringList values2;               // name=value, looked up after values
  TObject *data = nullptr;           // the data behind "list" (a TTable); owned when adopted
  bool preview = false;              // "doc.documentnumber" gives "0000"
  bool htmlOutput = false;           // values go into HTML
  int32_t documentNumber = 0;        // drawn once; 0 before
};

class TPrintOrder;
// The routine that carries out an order once the window was confirmed.
using TPrintHandler = std::function<TStandardResult(TPrintOrder *order)>;

class TPrintOrder : public TOwnerObject {
 public:
  TPrintOrder();

  uint8_t dsKind = 0;
  int32_t transType = 0;
  uint8_t what = 0;                  // the tag of the chosen record option
  bool listHeldItems = false;        // protocols: the person's current keys
  TTemplateSolutionRec templ;        // "template"
  bool landscape = false;
  int32_t fileType = 0;              // ftSpreadsheet, ftWord, ftPdf
  bool signWithPad = false;
  bool signAutostart = false;
  bool ownRenderer = false;          // the own layout engine, not the outside command
  TPrintHandler printHandler;
  TGUID guid;                        // the document's GUID; zero when none
  TDateTime createdAt = 0;           // set by the first successful output
  bool marginsLoaded = false;        // the margins in templ.ds are used as they stand
  std::string headerSpacing = "2";
  std::string footerSpacing = "2";
  std::string headerLeft = "[title]";
  std::string headerRight = "[date]";
  std::string footerRight = "[page]/[topage]";
  int32_t outputKind = okNormal;
  int32_t outputResult = 0;
  std::string baseName;              // suggested file base name
  std::string exportFolder;          // where a spreadsheet is proposed; "" leaves it to the dialog
  std::string exportFile;            // spreadsheet chosen by the user
  std::string pdfFile;               // the produced document (PDF or DOCX)
  bool pdfIsTemporary = false;       // in the instance's temp folder, deleted at program end
  bool documentChanged = false;      // changed or signed after it was made
  TFileStamp pdfStamp;               // size and time right after writing
  TActionObject *attached = nullptr; // told when the document is kept; owned when adopted

  // The order's sampler, created and adopted on the first call.
  TValuesSampler *getValuesSampler();
  TValuesSampler *sampler() const { return sampler_; }
  // Makes the object the order's attached object, adopted when owned.
  void setAttached(TActionObject *object, bool takeOwnership);

 private:
  TValuesSampler *sampler_ = nullptr;
};

// Makes the object the sampler's data. With takeOwnership a previous owned
// object is freed and the new one adopted; without it a previous owned object
// is freed and the new one only referenced. Nothing when the object is null
// and the order has no sampler yet.
void setSamplerData(TPrintOrder *order, TObject *object, bool takeOwnership);
// Lets go of the sampler's data without freeing it (when it is not owned).
void releaseSamplerData(TPrintOrder *order);

// The margins to use (see the .cpp).
TPrintMargins getPrintMargins(const TPrintOrder *order);
// The margins of a template record read from the store, defaults for the
// empty ones; the defaults alone for id 0.
TPrintMargins readTemplateMargins(int64_t templateId);

// The file that stands for the document now: '' without pdfFile; pdfFile +
// ".out.pdf" when that signed copy exists (documentChanged becomes true);
// else pdfFile.
std::string currentDocumentFile(TPrintOrder *order);

// The style sheet of lists and of "doc.css".
extern const char *const defaultListCss;

// Placeholder results.
inline constexpr int32_t prFound = 9;
inline constexpr int32_t prUnknown = 16;

// Resolves a placeholder: prFound (value set, possibly empty) or prUnknown
// ("list" with a rest, "now" with another rest than "date", "doc" with an
// unknown rest). name arrives in lower case; attributes is a name=value list
// (lower-case names) or null.
int32_t resolvePlaceholder(TValuesSampler *sampler, const std::string &name, const TStrings *attributes,
                           std::string &value);
// The document's number as text without drawing one: documentNumber (four
// digits) when above 0, else "handover.documentnumber" of the values, else ''.
std::string documentNumberText(const TValuesSampler *sampler);

// Form-encodes an attribute value: letters, digits and "*-._@" stay, a blank
// becomes "+", every other byte "%" and two upper-case hex digits.
std::string formEncode(const std::string &text);
