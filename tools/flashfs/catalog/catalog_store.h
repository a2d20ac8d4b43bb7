// The catalogue's SQLite database: its schema, the dumps already in it, one
// dump added in one transaction, and the tables written out as JSON Lines.
// Every rule of what a row holds is dump_rows.h's; this file only stores.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dump_rows.h"

struct sqlite3;

// The schema's version, kept in PRAGMA user_version. A database of a later
// version is refused, never rewritten.
constexpr int CATALOG_SCHEMA_VERSION = 1;

// The tables, in the order the export writes them.
extern const char* const CATALOG_TABLES[];
extern const int CATALOG_TABLE_COUNT;

struct Catalog {
    sqlite3* db = nullptr;
    std::string path;
};

// Opens the database at path, in WAL mode with a busy timeout so that
// several runs may share it. With create, a missing file is made (never
// through a symbolic link) and given the schema; without, it must exist.
// Refused with a one-line message: a symbolic link or anything but a
// regular file, a file that is not a SQLite database, one of a later schema
// or one that holds tables of something else.
bool OpenCatalog(const std::string& path, bool create, Catalog& catalog, std::string& error);
void CloseCatalog(Catalog& catalog);

// A file as it was seen: the key that tells a later run it is the same.
struct SeenFile {
    std::string path;  // absolute
    uint64_t size;
    int64_t mtimeNs;
};

// "path|size|mtime" for a set of what is there.
std::string SeenFileKey(const SeenFile& f);

// What the catalogue holds already: every seen file's key and every dump's digest.
bool LoadCatalogued(Catalog& catalog, std::set<std::string>& seenKeys, std::set<std::string>& digests,
                    std::string& error);

enum AddOutcome {
    ADDED_DUMP,     // a new dump, with the path it was seen under
    ADDED_PATH,     // a dump already there under a path not seen before
    ADDED_NOTHING,  // both there already (another run was first)
};

// In one transaction: the dump of digest sha256 (from rows; rows may be
// null when the digest is known to be there) unless it is there, and the
// path it was seen under unless that is there. False when it could not be
// written (nothing of it then is).
bool AddToCatalog(Catalog& catalog, const SeenFile& seen, const std::string& sha256,
                  const DumpRows* rows, AddOutcome& outcome, std::string& error);

// Writes every table into dir as TABLE.jsonl, one JSON object a row, blobs
// as hex, all from one snapshot of the database. Each file replaced only
// once written whole; a symbolic link in dir is replaced, never followed.
bool ExportCatalog(Catalog& catalog, const std::string& dir, std::string& error);
