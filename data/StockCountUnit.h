#pragma once
// Quantities of items on the global store DB: piece counts and stock, the
// move of stock between a record and its copies, key counts and hooks per
// cabinet, key engravings, transfer-kind verbs, the running receipt form
// number, the handover protocol's field list, the first building and cabinet
// of a new database, and the key codes a pinned cylinder accepts.
//
// Fields: "total" pieces that exist ("ccnt" the older name on cylinders),
// "cnt" pieces in stock (a cylinder's stock is computed), "min" minimum
// stock, link values "ct"/"tl"/"po" of a key for a cabinet, "cabpos" the
// older single hook text, "embs" the engravings (engraving, char 11, data,
// TAB per entry), settings "FormSeqNo" and "PrtFieldsLendCtrl".
//
// Numbers that do not read as integers count as 0 unless said otherwise.
// Everything that reads and then writes shared state (stock moves, the form
// number, the first building and cabinet) does it under the data-folder lock
// after a reload, so two workstations never hand out the same number.

#include <cstdint>
#include <string>

class TStrings;

// ---- Counts ----
void totalText(std::string &out, int64_t id);
void totalTextForClass(std::string &out, int64_t id);
int32_t totalCount(int64_t id);
int32_t cylinderStockCount(int64_t cylinder, bool clampAtZero);
void stockCountText(std::string &out, int64_t id, uint8_t recordClass);
int32_t stockCount(int64_t id, uint8_t recordClass);
void setStockCountText(int64_t id, const std::string &text, uint8_t recordClass);
bool isBelowMinimumStock(int64_t id, bool plusOne);

// ---- Copies ----
// True also when the parent or the copy is locked by another workstation and
// nothing was moved (that refusal is shown by the store's lock message).
// False without a parent, on a refused data-folder lock (message shown), or
// when the store could not be read again or the change could not be saved.
bool moveQuantityFromParent(int64_t copy, int32_t quantity);
int32_t returnCopyQuantityToParent(int64_t copy, int32_t count);

// ---- Cabinets ----
void addToCabinetCurrentCount(int64_t key, int64_t cabinet, int32_t delta);
void addToCabinetTotal(int64_t key, int64_t cabinet, int32_t delta);
// Bit 1: the current counts differ from expectedCurrent; bit 2: the totals
// differ from expectedTotal (an empty expected text is not checked).
int32_t sumKeyCabinetCounts(int64_t key, const std::string &expectedCurrent, const std::string &expectedTotal,
                            int32_t &sumCurrent, int32_t &sumTotal);
void hookNumbersInCabinet(std::string &out, int64_t key, int64_t cabinet);
int64_t findKeyOnHook(int64_t cabinet, const std::string &hookText, int64_t exceptKey);

// ---- Engravings ----
void listKeyEngravings(int64_t key, TStrings *strings);
void updateKeyEngraving(int64_t key, const std::string &engraving, const std::string &data, bool remove);

// ---- Transfer kinds, form numbers, protocol fields ----
void transferKindVerb(std::string &out, int32_t kind);
int32_t transferKindOfOwnerState(int32_t ownerType);
// The next receipt form number; with commit it is stored and is then never
// handed out again, also not to another workstation. 0 on any refusal or
// when the number could not be saved.
int32_t nextFormSeqNo(bool commit);
void formatFormSeqNo(std::string &out, int32_t n);
void getHandoverProtocolFields(std::string &out);
void ensureMainBuildingAndCabinet(bool save);

// ---- Start-up ----
// Installs the receipt values this unit provides into the holder unit: the
// hook numbers of a key in a cabinet and the verb of a transfer kind. Runs
// once at program start, after the store's start-up.
void startUpStockCountUnit();

// ---- Pinning codes ----
// At most this many codes are listed; a larger code space is cut there.
constexpr int32_t maxPinningCodes = 100000;
// Nor more characters than this in all codes together (long layer lines make
// long codes); the first code is always listed.
constexpr int64_t maxPinningCodeChars = 8 * 1024 * 1024;
// Fills the list with the accepted codes. False when the list was cut at
// maxPinningCodes or maxPinningCodeChars (a status entry says so); true
// otherwise.
bool fillPinningTable(const std::string &pinningText, bool skipTwoFields, TStrings *strings);
// Adds the codes of the layers from the position on behind the prefix
// (positions from 1). False when the list reached maxPinningCodes or
// maxPinningCodeChars.
bool listPinningCodes(const TStrings *layers, const std::string &prefix, int32_t position, int32_t maxPos,
                      TStrings *strings);
