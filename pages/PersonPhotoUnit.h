#pragma once
// Person photos: one entry per person in the program's photo store
// ("Persons.bdb" in the tenant's "Images" folder), under the person's record
// id, holding the photo as a JPEG file with a JFIF header. Entries are
// scrambled with the store's byte keys, starting at the person id, so that a
// photo is not picked out of the file by a plain picture viewer; this is
// obfuscation, not protection. Entries written plain (a JFIF header at
// byte 6) are read as they are.
//
// The store object lives from the first use that finds the file (or is asked
// to create it: only adding a photo does) until freePhotoStore, at logout and
// program end. A store that failed to open stays unusable until then.
// Each flush locks the data folder, re-reads the file and merges, so photos
// two workstations add at once both stay.

#include <cstdint>
#include <memory>
#include <string>

#include "base/GraphicsHelpers.h"

class TBinDatabase;

// The photo store file of the current tenant; '' without a data folder.
std::string photoStoreFileName();
// Whether the store is open (made and opened on first call; with create the
// file and its folder are made when missing).
bool openPhotoStore(bool create);
void freePhotoStore();
// The open store or nullptr (for tests and the page's flush after deletions).
TBinDatabase *photoStore();

// The size a new photo gets: fitted into 600 x 500 by whole percent, never
// enlarged, each side at least 4 pixels.
void photoTargetSize(int32_t width, int32_t height, int32_t &outWidth, int32_t &outHeight);
// The JPEG size limit of a photo of that size, in bytes.
int64_t photoJpegSizeLimit(int32_t width, int32_t height);

// The person's photo, or nullptr (no id, no store, no entry, data that is
// neither plain nor scrambled JPEG).
std::unique_ptr<TBitmap24> loadPersonPhoto(int64_t personId);
// Whether the store has an entry for the person (an empty one counts).
bool personPhotoExists(int64_t personId);
// Scales the picture (already on white, no transparency), encodes it within
// the size limit, scrambles it, stores it under the person and writes the
// store. False when nothing was stored (no id, empty picture, store not
// openable or not written).
bool storePersonPhoto(int64_t personId, const TBitmap24 &picture);
// Deletes the person's entry when the file exists; written at once only
// with flushNow (deactivation and final deletion leave it to the next flush
// or the close of the store). False when the store could not be opened or
// written.
bool deletePersonPhoto(int64_t personId, bool flushNow);
