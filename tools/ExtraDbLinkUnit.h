#pragma once
// A record's link to another database of the program ("otherDB": the path of
// a database file or a data folder), and starting a second instance of the
// program on it with the current user logged in.
//
// The login credential (user id, ";;", the user's sealed record line) never
// goes on the command line, where every user of the machine can read it: it
// is written into a one-time file whose bare name is passed as
// "autoLoginFile=<name>". The receiving instance keeps a database opened
// that way unsaved: the jump opens it for viewing.

#include <cstdint>
#include <string>
#include <vector>

// What a path names: 1 a database file, 2 a data folder, 0 neither.
int32_t otherDatabaseKind(const std::string &path);
// The arguments of the second instance (without the program itself):
// "window=small", "datafile=<path>" or "datapath=<path>", "Lng=<code>" of
// the language in force, then "autoLoginFile=<name>" when the logged-in user's record exists (the
// one-time file written, its name in oneTimeName), then "multistart".
// False (nothing written) when the path names neither file nor folder.
bool buildOtherDatabaseArguments(const std::string &path, std::vector<std::string> &args, std::string &oneTimeName);
// Starts the instance on the trimmed path. Neither file nor folder: language
// phrase 7 as an error, nothing started, false.
bool startOtherDatabase(const std::string &path);
// Stores the trimmed path as the record's "otherDB" (empty removes it), only
// when it differs, under the data-folder lock, a reload and the record's
// edit lock. False when a lock was refused (the person was told).
bool storeOtherDatabaseLink(int64_t recordId, const std::string &path);
// The head line of the dialog: language phrase 8, ": " and the record's
// display text.
std::string otherDatabaseHeadline(int64_t recordId);
// "Datenbank aufrufen" is possible for a trimmed path of more than 2
// characters.
bool otherDatabasePathUsable(const std::string &path);

// The dialog for a record's link (the persons page opens it); installed by
// the windows, none until then.
extern void (*showOtherDatabaseLinkWindow)(int64_t record);
