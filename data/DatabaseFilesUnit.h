#pragma once
// Services on whole database files: sandbox copies of the current tenant's
// database, the optional locksmith partner database beside the main one, and
// the erasure of one record's lines from every monthly time-travel file.
// Beside them: the tenant name kept in the database and the view option
// letters "SomeViews".
//
// Locksmith partner database: a second snapshot file (settings "LmDbUse" =
// "1" and "LmDbFn", default "Locksmith.qda", relative to the data folder).
// A main record's "lmi" holds the id of its partner record (class 16), which
// holds the main record's id in "id1" and its name in "n".
//
// Time-travel files of a tenant: <TimeTravel>/<yyyy>/<yyyy-mm>.qda (monthly
// snapshot) and .tbl (journal). Erasure rewrites each file that holds a line
// of the record, streaming it line by line into a replacement file that is
// renamed over the old one under the data-folder lock (the lock journal
// appends are made under), so no appended line is lost and no half file is
// ever left.

#include <cstdint>
#include <string>
#include <vector>

class TMiniDB;

// ---- Unit state ----
// The locksmith database; none until openLocksmithDatabase opened one.
extern TMiniDB *locksmithDB;
// The view options that are on, one letter each, at most 7 letters; stored
// as the data-folder setting "SomeViews".
extern std::string someViewsLetters;

// ---- Sandbox ----
bool copyDatabaseTo(const std::string &folder);
bool createSandboxDatabase();
// At logout: deletes the current tenant's folder when it is a registered
// sandbox whose data folder contains "Sandbox" (see MandantUnit's
// deleteSandboxFolderOfTenant for what else is checked).
bool removeSandboxTenant();

// ---- Tenant name and view letters ----
void getTenantName(std::string &out);
// Reads "SomeViews" from the data-folder settings into someViewsLetters.
void loadSomeViewsLetters();
void setSomeViewsFlag(char letter, int32_t value);
void toggleSomeViewsFlag(char letter);

// ---- Locksmith database ----
bool openLocksmithDatabase(bool create);
// Frees locksmithDB (program end, tests).
void closeLocksmithDatabase();
void getLocksmithValue(std::string &out, int64_t id, const std::string &key);
bool setLocksmithValue(int64_t id, const std::string &key, const std::string &value);

// ---- Erasure ----
// Blanks every line of the record (a snapshot line beginning with "i=<id>,"
// or a journal line holding TAB "i=<id>,"). True when nothing was to change,
// the file does not exist, or it was rewritten; false when it could not be
// read or replaced.
bool removeRecordLinesFromFile(const std::string &fileName, int64_t id);
// Removes the record's lines from every month's files from the month of
// tomorrow (UTC) back to January 2004, showing progress. Files that could
// not be rewritten are collected (failedFiles, when given), noted in the
// status list and shown in one message at the end; the result is then false.
// A cancel request stops the walk with false.
bool erasePersonFromTimeTravel(int64_t id, std::vector<std::string> *failedFiles = nullptr);
