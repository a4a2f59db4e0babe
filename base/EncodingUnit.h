#pragma once
// Text encodings, entity text and the instance temp folder.
//
// Entity text is the 7-bit form in which record values, journal lines and
// edit-lock entries are stored: every UTF-16 code unit that must not stand as
// itself is written as "&#" + the unit in decimal + ";" (a character outside
// the basic plane thus becomes two references, one per surrogate). A byte 30
// in front marks a text that holds references. The stored files depend on
// this exact form.
//
// The instance temp folder is this process's private folder under the temp
// base folder, named "yyyy-mm-dd InstanceTemp {GUID}". Its marker file
// "FolderId.ini" carries an exclusive open-file-description lock for as long
// as the process runs; a folder whose marker can be locked by someone else
// belongs to an ended instance and is removed. The lock, not an open handle,
// is what protects a live folder: on Linux an open file can still be deleted.
// The lock ends with the process, so a crashed instance's folder is cleaned
// up by the next one.
//
// Paths are UTF-8 and end with "/" when they name a folder. The temp folder
// state is process-wide and meant for the main thread.

#include <cstdint>
#include <string>

#include "base/PgmSetUnit.h"

// ---- Conversions (all results are UTF-16) ----

// 0 the system default (ANSI) conversion, 65001 UTF-8, anything else the
// code page's own conversion ('' for a code page we cannot convert).
std::u16string bytesToWideByCodePage(const std::string &bytes, int codePage);
// UTF-8 mark: the rest as UTF-8. UTF-16 LE mark, or no mark at all: the
// (rest of the) bytes as UTF-16 LE units, an odd last byte ignored. Any other
// mark (UTF-16 BE, UTF-32): ''.
std::u16string bomTextToWide(const std::string &bytes);
// The charset named by "charset=" or "encoding=" in the first 4,000 bytes,
// upper-cased ("ISO-8859-15", "UTF-8", "WINDOWS-1252"), or ''.
std::string detectCharsetName(const std::string &bytes);
// "ISO-8859-n" -> 28590 + n, "WINDOWS-n" -> n, "UTF-7" 65000, "UTF-8" 65001,
// "UTF-16" 1200, anything else 0.
int charsetToCodePage(const std::string &name);
// True when some byte of 192 or above is directly followed by one of 128..191.
bool looksLikeUtf8(const std::string &bytes);
// Byte-order mark, else declared charset, else 65001 when the bytes look like
// UTF-8, else 0.
int detectTextCodePage(const std::string &bytes);
// A file's bytes as text: byte-order mark, declared charset, UTF-8 detection,
// else the system ANSI code page.
std::u16string decodeTextToWide(const std::string &bytes);

// ---- Entity escape ----

// Writes every UTF-16 unit below 32 or above 127, and every unit of 32..127
// found in alsoEscape, as "&#<decimal>;"; units below 128 found in neverEscape
// stay as they are. True when something was escaped; then, with withMarker,
// the result starts with byte 30.
bool wideToEntityText(const std::u16string &text, const std::u16string &alsoEscape,
                      const std::u16string &neverEscape, std::string &result, bool withMarker);
// wideToEntityText with "&" escaped too, no marker.
std::string wideToEntityTextAmp(const std::u16string &text);
// Decodes entity text: a leading byte 30 is skipped, "&#<decimal>;" and
// "&#x<hex>;" up to 65535 become that unit. True when the text was marked or
// a reference was decoded. False and '' for an empty text, or one with
// neither a leading byte 30 nor any "&". Bytes of 128 and above (never
// written by the escape) are read as UTF-8 where they form a valid sequence,
// else as Windows-1252.
bool entityTextToWide(const std::string &text, std::u16string &wide);
// entityTextToWide, or when that finds nothing to decode, the text itself
// converted as above.
std::u16string entityOrPlainToWide(const std::string &text);
// The same decoding on UTF-16 text.
bool decodeNumericEntitiesW(const std::u16string &text, std::u16string &wide);

// ---- GUIDs (TGUID and newGuid come with the program environment) ----

bool isNullGuid(const TGUID &guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; '' for the zero GUID.
std::string guidToText(const TGUID &guid);
// The GUID of a braced text (hex digits of either case); the zero GUID when
// the text is not one.
TGUID textToGuid(const std::string &text);

// ---- Instance temp folder ----

// Makes the folder (with its parents) when needed and, when that works, uses
// it as the base of instance folders. An empty folder changes nothing.
void setTempBaseFolder(const std::string &folder);
// The instance folder ('' when there is none). With create, folders of ended
// instances are removed and this instance's folder is made first.
std::string getInstanceTempFolder(bool create);
// A name in the instance folder that does not exist yet: the next running
// number and the extension (".tmp" unless it starts with "."). '' when no
// name was free within 1,000 numbers or there is no instance folder.
std::string newInstanceTempFileName(const std::string &extension);
// A new sub-folder of the instance folder, created, with a trailing "/". The
// name is made file-safe; when it is empty ("Temp") or taken, a blank and the
// next running number follow. '' when creating fails.
std::string newInstanceTempSubfolder(const std::string &name);

// The steps behind getInstanceTempFolder, for the start-up and shutdown code.
bool createInstanceTempFolder();
void removeStaleInstanceFolders();
// Releases the marker and deletes the instance folder (also done at exit).
void removeInstanceTempFolder();
