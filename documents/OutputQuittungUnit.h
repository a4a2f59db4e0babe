#pragma once
// From a print order to a document: which template serves it (the chosen
// template record, the receipt Word file configured for the transfer kind,
// or a default template shipped per language), filling an HTML template's
// placeholder tags and rendering it to PDF, or filling a Word template and
// saving it as PDF or DOCX. Also the legacy placeholder names ("#Datum#")
// and a document's suggested file name.
//
// Placeholder tags in HTML templates: "<!name attr="value" />". The content
// between "<!" and ">" is trimmed, a final "/" or "\" dropped; the first word
// is the name (lower case), then name="value" attributes. "<!DOCTYPE html>"
// stays as it is.
//
// Routes: a filled text that shows a picture ("<img src=" with a double
// quote) is laid out by the own engine; any other goes to the outside
// converter when it is installed and chosen, else to the own engine too
// (see AfterPDFFrameUnit's htmlToPdfToolChosen).

#include <cstdint>
#include <string>
#include <vector>

#include "documents/PrintSettingsUnit.h"

class TStrings;

// One row of the legacy placeholder names.
struct TPlaceholder {
  std::string germanName;
  std::string englishName;
  std::string key;
};
// The table, built once.
const std::vector<TPlaceholder> &placeholderList();

// Template solution codes.
inline constexpr int32_t tsRecordHtml = 1;
inline constexpr int32_t tsHtmlAfterWord = 2;
inline constexpr int32_t tsDefaultHtml = 3;
inline constexpr int32_t tsRecordWord = 4;
inline constexpr int32_t tsDefaultWord = 5;
inline constexpr int32_t tsReceiptWord = 6;
inline constexpr int32_t tsWordMissing = 7;
inline constexpr int32_t tsNoHtml = 8;
inline constexpr int32_t tsWordUnavailable = 9;

// Fills the HTML template: the filled text, '' on an error (then xmlErrLine
// is the line of a structure error, varErrLine that of an unknown
// placeholder with its content in badTag).
std::string fillHtmlTemplate(const std::string &html, TValuesSampler *sampler, int32_t &xmlErrLine,
                             int32_t &varErrLine, std::string &badTag);
// Turns "#Name#" legacy names (German or English, exact case, 3 to 30
// characters, outside tags and quoted values) into "<!key/>"; true when
// anything changed.
bool convertLegacyPlaceholders(std::string &html);
// Splits a placeholder tag's content into its name (lower case) and
// attributes (name=value, names lower case); false for "doctype" with more
// after it (an ordinary doctype tag).
bool parsePlaceholderTag(const std::string &content, std::string &name, TStrings *attributes);

// The default template file of a transfer kind (see the .cpp); '' when the
// kind has none or (with languageFallback) the file is missing.
std::string defaultTemplatePath(int32_t transType, bool word, bool languageFallback);
// The default HTML template as UTF-8; for a list without file the built-in one.
std::string defaultHtmlTemplate(int32_t transType);

// Decides how the template in rec.ds is produced (solution codes above).
void solveTemplate(TTemplateSolutionRec &rec, bool wordAvailable, bool checkFiles, bool missingWordIsError,
                   bool htmlFallback);

// The routes; true when a document was made (an error box otherwise).
bool printOrderViaHtml(TPrintOrder *order);
bool printOrderViaWord(TPrintOrder *order);
// The Word route for a Word template, else the HTML route.
bool printOrderDocument(TPrintOrder *order);

// "yyyy-mm-dd" + person + locking system and main record + copy id +
// transfer kind, made file-safe, at most 255 characters.
std::string makeDocumentBaseName(const TPrintOrder *order);
