/*
 * Keeps the catalogue of dumps in a SQLite database that several runs may use at once. OpenCatalog
 * checks the file on disk before SQLite sees it, then the schema version, and makes the schema on
 * an empty database. LoadCatalogued gives the keys of files and the digests already known, and
 * AddToCatalog stores one dump with its rows in a single write transaction, so it goes in whole or
 * not at all. ExportCatalog writes each table as lines of JSON from one snapshot. The calls share
 * the connection in Catalog, which OpenCatalog must have filled first.
 */
#include "catalog_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cell_words.h"
#include "check_words.h"
#include "json_out.h"
#include "read_words.h"
#include "names.h"
#include "safe_output.h"
#include "target_dir.h"

// These names go into the SELECT text of the export and become its file names, so each must match
// a table of SCHEMA.
const char* const CATALOG_TABLES[] = {"dumps", "problem_counts", "paths", "entries", "problems",
                                      "sectors"};
const int CATALOG_TABLE_COUNT = sizeof CATALOG_TABLES / sizeof CATALOG_TABLES[0];

namespace {

// The inserts into every table but dumps name no columns, so the order of columns here is the
// order of the Bind calls below; change both together. A dump is unique by its digest, while paths
// is keyed by path, size and time, so a file that changes gets a further row and its old one
// stays. EnsureSchema runs this only on an empty database: a changed schema needs another
// CATALOG_SCHEMA_VERSION to be told apart.
const char SCHEMA[] = R"(
CREATE TABLE dumps (
  dump_id    INTEGER PRIMARY KEY,
  sha256     TEXT NOT NULL UNIQUE,
  size       INTEGER NOT NULL,
  fs_start   INTEGER NOT NULL,
  fs_end     INTEGER NOT NULL,
  verdict    TEXT NOT NULL,
  problems   INTEGER NOT NULL,
  map        TEXT,
  first_seen TEXT NOT NULL
);
CREATE TABLE problem_counts (
  dump_id INTEGER NOT NULL REFERENCES dumps,
  kind    TEXT NOT NULL,
  count   INTEGER NOT NULL,
  PRIMARY KEY (dump_id, kind)
) WITHOUT ROWID;
CREATE TABLE paths (
  path       TEXT NOT NULL,
  size       INTEGER NOT NULL,
  mtime_ns   INTEGER NOT NULL,
  dump_id    INTEGER NOT NULL REFERENCES dumps,
  first_seen TEXT NOT NULL,
  PRIMARY KEY (path, size, mtime_ns)
) WITHOUT ROWID;
CREATE INDEX paths_dump ON paths (dump_id);
CREATE TABLE entries (
  dump_id        INTEGER NOT NULL REFERENCES dumps,
  idx            INTEGER NOT NULL,
  use            TEXT NOT NULL,
  name           BLOB NOT NULL,
  name_text      TEXT NOT NULL,
  first_sector   INTEGER,
  chain_length   INTEGER,
  chain_end      TEXT,
  chain_end_text TEXT,
  content_sha256 TEXT,
  whole          INTEGER,
  PRIMARY KEY (dump_id, idx)
) WITHOUT ROWID;
CREATE INDEX entries_content ON entries (content_sha256);
CREATE TABLE problems (
  dump_id INTEGER NOT NULL REFERENCES dumps,
  seq     INTEGER NOT NULL,
  kind    TEXT NOT NULL,
  entry   INTEGER,
  sector  INTEGER,
  text    TEXT NOT NULL,
  PRIMARY KEY (dump_id, seq)
) WITHOUT ROWID;
CREATE TABLE sectors (
  dump_id  INTEGER NOT NULL REFERENCES dumps,
  sector   INTEGER NOT NULL,
  state    TEXT NOT NULL,
  entry    INTEGER,
  position INTEGER,
  fat      INTEGER NOT NULL,
  read     TEXT NOT NULL,
  PRIMARY KEY (dump_id, sector)
) WITHOUT ROWID;
)";

// Long enough for another run's transaction of one dump, many times over.
constexpr int BUSY_TIMEOUT_MS = 60000;

// An SQL expression, joined into the statement text and never bound, since a bound value would be
// stored as these very characters. It gives UTC with milliseconds.
const char NOW[] = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

std::string Shown(const std::string& path) {
    return EscapeForTerminal(path);
}

// Call it before another statement runs on db or db is closed, as either can replace or end the
// message. A null db means SQLite had no memory even for the handle.
std::string DbError(sqlite3* db, const std::string& what) {
    return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

// error is written only on failure. Callers that roll back pass a throwaway string, so the first
// error survives. The message belongs to SQLite's allocator and is freed once copied; freeing null
// does nothing.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The first row's two numbers.
bool QueryPair(sqlite3* db, const char* sql, int64_t& first, int64_t& second, std::string& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // A query that yields no row counts as a failure and leaves both numbers as they were.
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        first = sqlite3_column_int64(st, 0);
        second = sqlite3_column_int64(st, 1);
    } else {
        error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_ROW;
}

// What a rescue map said of a sector's bytes; "no map" when none was read,
// so that no reader takes a missing map for a clean read.
const char* ReadWord(int read) {
    // The range is tested before the cast, so a value outside the enumerators shown here never
    // reaches SectorReadWord.
    if (read < SECTOR_BYTES_READ || read > SECTOR_BYTES_BAD)
        return "no map";
    return SectorReadWord((SectorRead)read);
}

// In a directory anyone may write to but only owners may remove from
// (/tmp), a file of another user's is one they may have put there for us.
bool PlantedByAnother(const std::string& path, const struct stat& st) {
    if (st.st_uid == geteuid())
        return false;
    // The slash is kept so that "/db" gives "/" and not an empty path; a bare "db" gives ".". Both
    // mode bits must be set, as in 1777: a directory of mode 0755 or plain 0777 does not count.
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    struct stat d;
    return stat(dir.c_str(), &d) == 0 && (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
}

// SQLite's own files beside the database, which it opens as they are: none
// may be a link or another user's in a shared directory.
bool CheckCompanionFiles(const std::string& path, std::string& error) {
    // A companion that is not there is the usual case and passes. The suffixes are appended to the
    // whole name, so "cat.db" has "cat.db-wal".
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string companion = path + suffix;
        struct stat st;
        if (lstat(companion.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || PlantedByAnother(companion, st)) {
            error = Shown(companion) + ": not a file of this catalogue's (a link, no regular "
                                       "file, or another user's in a shared directory)";
            return false;
        }
    }
    return true;
}

// The file itself, before SQLite opens it: a planted link is never
// followed, and a file that is no SQLite database is never handed to it.
bool CheckDatabaseFile(const std::string& path, bool create, std::string& error) {
    // The companions come first because they matter even when the database itself is missing and
    // is about to be created.
    if (!CheckCompanionFiles(path, error))
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) {
            error = Shown(path) + ": " + strerror(errno);
            return false;
        }
        // O_EXCL: a link planted since the lstat is refused, not followed.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // The new file is left empty: SQLite takes a file of no bytes as an empty database, and
        // the size test below lets such a file through for a second run as well.
        if (fd >= 0) {
            close(fd);
            return true;
        }
        // Another run may have made it just now: then it is checked as it is.
        if (errno != EEXIST || lstat(path.c_str(), &st) != 0) {
            error = Shown(path) + ": cannot create the database: " + strerror(errno);
            return false;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        error = Shown(path) + ": a symbolic link; give the database itself";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = Shown(path) + ": not a regular file";
        return false;
    }
    if (PlantedByAnother(path, st)) {
        error = Shown(path) + ": another user's file in a shared directory; give a database of yours";
        return false;
    }
    if (st.st_size == 0)
        return true;  // as SQLite made it: no page written yet
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Shown(path) + ": " + strerror(errno);
        return false;
    }
    char head[16] = {};
    ssize_t got = read(fd, head, sizeof head);
    close(fd);
    // All 16 bytes are compared: the 15 characters shown and the zero byte that ends the literal,
    // which is part of SQLite's file header too. A shorter file fails on the count read.
    if (got != (ssize_t)sizeof head || memcmp(head, "SQLite format 3", 16) != 0) {
        error = Shown(path) + ": not a SQLite database; give a new file or a catalogue";
        return false;
    }
    return true;
}

// The schema on a database without one, once even when several runs start
// together: the check and the creation in one write transaction.
bool EnsureSchema(sqlite3* db, const std::string& path, std::string& error) {
    // The write lock is taken before the version is read. A second run waits here, then finds the
    // version already set and creates nothing; with a plain BEGIN both could read 0 and both try
    // to create the tables.
    if (!Exec(db, "BEGIN IMMEDIATE", error))
        return false;
    int64_t version = 0, tables = 0;
    // A new database has user_version 0 and no tables. Version 0 with tables belongs to some other
    // program, which is why both numbers are needed.
    bool ok = QueryPair(db, "SELECT user_version, (SELECT count(*) FROM sqlite_master) FROM pragma_user_version",
                        version, tables, error);
    if (ok && version == 0 && tables != 0) {
        error = Shown(path) + ": a SQLite database of something else (no catalogue schema)";
        ok = false;
    } else if (ok && version == 0) {
        ok = Exec(db, SCHEMA, error) &&
             Exec(db, ("PRAGMA user_version = " + std::to_string(CATALOG_SCHEMA_VERSION)).c_str(),
                  error);
    } else if (ok && version != CATALOG_SCHEMA_VERSION) {
        error = Shown(path) + ": a catalogue of schema version " + std::to_string(version) +
                ", this flashfs knows " + std::to_string(CATALOG_SCHEMA_VERSION);
        ok = false;
    }
    if (!ok) {
        std::string ignored;
        Exec(db, "ROLLBACK", ignored);
        return false;
    }
    return Exec(db, "COMMIT", error);
}

// A switch into WAL mode needs the database to itself, and SQLite answers
// busy at once, without its busy handler, while another run holds it
// open: on a new database two runs started together meet here. So the
// switch is tried again for as long as the busy timeout.
bool TurnWalOn(sqlite3* db, std::string& error) {
    // waited counts only the sleeps, 10 ms each: 60000 ms allow 6000 of them before the busy error
    // is given back.
    for (int waited = 0;; waited += 10) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        bool wal = rc == SQLITE_ROW &&
                   strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
        sqlite3_finalize(st);
        if (wal)
            return true;
        if (rc == SQLITE_ROW) {
            error = "the database stays out of WAL mode";
            return false;
        }
        // The low byte is the primary code, so extended busy codes are retried too: 517 & 0xFF is
        // 5, SQLITE_BUSY.
        if ((rc & 0xFF) != SQLITE_BUSY || waited >= BUSY_TIMEOUT_MS) {
            error = sqlite3_errmsg(db);
            return false;
        }
        sqlite3_sleep(10);
    }
}

}  // namespace

// On failure catalog.db is null and error begins with the path, escaped for a terminal. The order
// matters: file checks, then a look at the version without writing, then WAL mode, which changes
// the file, and last the schema.
bool OpenCatalog(const std::string& path, bool create, Catalog& catalog, std::string& error) {
    catalog = Catalog{};
    catalog.path = path;
    if (!CheckDatabaseFile(path, create, error))
        return false;
    sqlite3* db = nullptr;
    // There is no SQLITE_OPEN_CREATE: CheckDatabaseFile has made the file if that was allowed, so
    // one that vanished since is an error and is not made anew.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message, so it
        // is read first and closed after.
        error = DbError(db, Shown(path));
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    catalog.db = db;
    // The version before anything is written: a later schema is left as it
    // is. Read with the tables in one statement, one snapshot: another run
    // may be making the schema just now.
    int64_t version = 0, tables = 0;
    if (!QueryPair(db, "SELECT user_version, (SELECT count(*) FROM sqlite_master) FROM pragma_user_version",
                   version, tables, error)) {
        error = Shown(path) + ": " + error;
        CloseCatalog(catalog);
        return false;
    }
    if (version > CATALOG_SCHEMA_VERSION) {
        error = Shown(path) + ": a catalogue of schema version " + std::to_string(version) +
                ", newer than this flashfs knows (" + std::to_string(CATALOG_SCHEMA_VERSION) +
                "); left as it is";
        CloseCatalog(catalog);
        return false;
    }
    if (version == 0 && tables != 0) {
        error = Shown(path) + ": a SQLite database of something else (no catalogue schema); left as it is";
        CloseCatalog(catalog);
        return false;
    }
    // WAL: readers never wait for the writer, and a killed run leaves the
    // last committed state. NORMAL is enough for that in WAL mode.
    if (!TurnWalOn(db, error)) {
        error = Shown(path) + ": cannot turn WAL mode on: " + error;
        CloseCatalog(catalog);
        return false;
    }
    if (!Exec(db, "PRAGMA synchronous = NORMAL", error) ||
        !Exec(db, "PRAGMA foreign_keys = ON", error) || !EnsureSchema(db, path, error)) {
        // EnsureSchema puts the path before its own messages, but errors straight from SQLite come
        // without it; this adds it just once.
        if (error.compare(0, Shown(path).size(), Shown(path)) != 0)
            error = Shown(path) + ": " + error;
        CloseCatalog(catalog);
        return false;
    }
    return true;
}

// May be called again on a closed catalogue. sqlite3_close refuses while a statement is still
// open, so the functions here finalize theirs before they return.
void CloseCatalog(Catalog& catalog) {
    if (catalog.db != nullptr)
        sqlite3_close(catalog.db);
    catalog.db = nullptr;
}

// A path cannot contain a zero byte, so the parts cannot run together: size 12 with time 3 and
// size 1 with time 23 give different keys. LoadCatalogued builds its set with this function, and a
// lookup must use it too.
std::string SeenFileKey(const SeenFile& f) {
    return f.path + '\0' + std::to_string(f.size) + '\0' + std::to_string(f.mtimeNs);
}

// Adds to both sets without clearing them, and after a failure they may hold part of the tables.
bool LoadCatalogued(Catalog& catalog, std::set<std::string>& seenKeys, std::set<std::string>& digests,
                    std::string& error) {
    sqlite3* db = catalog.db;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT path, size, mtime_ns FROM paths", -1, &st, nullptr) != SQLITE_OK) {
        error = DbError(db, "reading the paths");
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SeenFile f;
        // The path is read as a blob with its length, so its bytes come back as they were bound,
        // whatever their encoding.
        f.path.assign(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)),
                      (size_t)sqlite3_column_bytes(st, 0));
        f.size = (uint64_t)sqlite3_column_int64(st, 1);
        f.mtimeNs = sqlite3_column_int64(st, 2);
        seenKeys.insert(SeenFileKey(f));
    }
    sqlite3_finalize(st);
    // The loop ends on any code but a row, so only SQLITE_DONE shows that the table was read to
    // its end; anything else would leave known files out of the set.
    if (rc != SQLITE_DONE) {
        error = DbError(db, "reading the paths");
        return false;
    }
    if (sqlite3_prepare_v2(db, "SELECT sha256 FROM dumps", -1, &st, nullptr) != SQLITE_OK) {
        error = DbError(db, "reading the dumps");
        return false;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        digests.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        error = DbError(db, "reading the dumps");
        return false;
    }
    return true;
}

namespace {

// One prepared statement, bound by position; -1 binds NULL where a number
// has none.
struct Statement {
    sqlite3_stmt* st = nullptr;
    // The position bound last. SQLite counts parameters from 1, so each Bind raises k before using
    // it, and values must be bound in the order of the question marks.
    int k = 0;
};

bool Prepare(sqlite3* db, const std::string& sql, Statement& s) {
    s.k = 0;
    return sqlite3_prepare_v2(db, sql.c_str(), -1, &s.st, nullptr) == SQLITE_OK;
}
void BindInt(Statement& s, int64_t v) {
    sqlite3_bind_int64(s.st, ++s.k, v);
}
// Any negative number becomes NULL, so this suits only values that are never below zero. The
// modification time, which can be negative before 1970, goes through BindInt.
void BindOptional(Statement& s, int64_t v) {
    if (v < 0)
        sqlite3_bind_null(s.st, ++s.k);
    else
        sqlite3_bind_int64(s.st, ++s.k, v);
}
// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Many callers pass a temporary
// string that is gone before Step runs.
void BindText(Statement& s, const std::string& v) {
    sqlite3_bind_text(s.st, ++s.k, v.data(), (int)v.size(), SQLITE_TRANSIENT);
}
void BindOptionalText(Statement& s, const std::string& v, bool present) {
    if (present)
        BindText(s, v);
    else
        sqlite3_bind_null(s.st, ++s.k);
}
// An empty string still has a non-null data pointer, so it is stored as a blob of no bytes and not
// as NULL, which the name column would refuse.
void BindBlob(Statement& s, const std::string& v) {
    sqlite3_bind_blob(s.st, ++s.k, v.data(), (int)v.size(), SQLITE_TRANSIENT);
}
// Runs the statement once and makes it ready for the next row.
bool Step(Statement& s) {
    // A reset keeps the old bindings, so they are cleared as well: a value left unbound in the
    // next row is then NULL and not the last row's. The result is taken from the step, before the
    // reset.
    int rc = sqlite3_step(s.st);
    sqlite3_reset(s.st);
    sqlite3_clear_bindings(s.st);
    s.k = 0;
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}
void Finalize(Statement& s) {
    sqlite3_finalize(s.st);
    s.st = nullptr;
}

// Must run inside the caller's transaction: at the first failure ok stops all the loops, and the
// rows already in are left for the caller's ROLLBACK. All four statements are finalized on every
// path, which does nothing for one that was never prepared.
bool InsertDumpRows(sqlite3* db, int64_t id, const DumpRows& rows) {
    Statement counts, entries, problems, sectors;
    bool ok =
        Prepare(db, "INSERT INTO problem_counts VALUES (?, ?, ?)", counts) &&
        Prepare(db, "INSERT INTO entries VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", entries) &&
        Prepare(db, "INSERT INTO problems VALUES (?, ?, ?, ?, ?, ?)", problems) &&
        Prepare(db, "INSERT INTO sectors VALUES (?, ?, ?, ?, ?, ?, ?)", sectors);
    // Kinds that did not occur get no row, so a kind missing from problem_counts means zero.
    for (int kind = 0; ok && kind < PROBLEM_KIND_COUNT; ++kind) {
        if (rows.problemCounts[kind] == 0)
            continue;
        BindInt(counts, id);
        BindText(counts, ProblemKindName((ProblemKind)kind));
        BindInt(counts, rows.problemCounts[kind]);
        ok = Step(counts);
    }
    for (size_t k = 0; ok && k < rows.entries.size(); ++k) {
        const EntryRow& e = rows.entries[k];
        BindInt(entries, id);
        BindInt(entries, e.index);
        BindText(entries, EntryUseWord(e.use));
        BindBlob(entries, e.nameBytes);
        BindText(entries, e.nameText);
        // For an entry whose chain was not walked these six columns are all NULL, which keeps "not
        // walked" apart from a result: a walked chain of length 0 is stored as 0, and whole as 0
        // or 1.
        BindOptional(entries, e.walked ? e.first : -1);
        BindOptional(entries, e.walked ? e.chainLength : -1);
        BindOptionalText(entries, e.endKind, e.walked);
        BindOptionalText(entries, e.endText, e.walked);
        BindOptionalText(entries, e.contentSha256, e.walked);
        BindOptional(entries, e.walked ? (int)e.whole : -1);
        ok = Step(entries);
    }
    for (size_t k = 0; ok && k < rows.problems.size(); ++k) {
        const ProblemRow& p = rows.problems[k];
        BindInt(problems, id);
        // The index in the vector is the key, so problems keep the order in which they were found
        // in rows; sectors below are numbered by index in the same way.
        BindInt(problems, (int64_t)k);
        BindText(problems, ProblemKindName(p.kind));
        BindOptional(problems, p.entry);
        BindOptional(problems, p.sector);
        BindText(problems, p.text);
        ok = Step(problems);
    }
    for (size_t s = 0; ok && s < rows.sectors.size(); ++s) {
        const SectorRow& c = rows.sectors[s];
        BindInt(sectors, id);
        BindInt(sectors, (int64_t)s);
        BindText(sectors, CellWord(c.state));
        BindOptional(sectors, c.entry);
        BindOptional(sectors, c.position);
        BindInt(sectors, c.fat);
        BindText(sectors, ReadWord(c.read));
        ok = Step(sectors);
    }
    Finalize(counts);
    Finalize(entries);
    Finalize(problems);
    Finalize(sectors);
    return ok;
}

// Returns false with the transaction still open, and the caller must roll it back. why is filled
// only when the reason is not SQLite's own; otherwise the caller asks the connection for the
// message.
bool AddInTransaction(sqlite3* db, const SeenFile& seen, const std::string& sha256,
                      const DumpRows* rows, AddOutcome& outcome, std::string& why) {
    bool dumpAdded = false;
    // Without rows the digest must already be in dumps, or the lookup below finds nothing and the
    // add fails.
    if (rows != nullptr) {
        Statement dump;
        if (!Prepare(db,
                     std::string("INSERT OR IGNORE INTO dumps (sha256, size, fs_start, fs_end, "
                                 "verdict, problems, map, first_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ") +
                         NOW + ")",
                     dump))
            return false;
        BindText(dump, sha256);
        BindInt(dump, (int64_t)rows->size);
        BindInt(dump, rows->fsStart);
        BindInt(dump, rows->fsEnd);
        BindText(dump, CheckVerdictName(rows->verdict));
        BindInt(dump, (int64_t)rows->problems.size());
        BindOptionalText(dump, rows->mapLabel, !rows->mapLabel.empty());
        bool ok = Step(dump);
        Finalize(dump);
        if (!ok)
            return false;
        // OR IGNORE succeeds even when the digest is there already; a change count of 0 tells that
        // case from a new row.
        dumpAdded = sqlite3_changes(db) == 1;
    }
    int64_t id = 0;
    {
        Statement find;
        if (!Prepare(db, "SELECT dump_id FROM dumps WHERE sha256 = ?", find))
            return false;
        BindText(find, sha256);
        // Step is not used here, because its reset would drop the row before the id is read. The
        // id is looked up rather than taken from the last insert, since an ignored insert sets
        // none.
        int rc = sqlite3_step(find.st);
        if (rc == SQLITE_ROW)
            id = sqlite3_column_int64(find.st, 0);
        Finalize(find);
        if (rc != SQLITE_ROW)
            return false;
    }
    // Only the run that added the dump adds its details: for a known dump they are there already,
    // and the same keys would collide.
    if (dumpAdded && !InsertDumpRows(db, id, *rows))
        return false;
    Statement path;
    if (!Prepare(db,
                 std::string("INSERT OR IGNORE INTO paths VALUES (?, ?, ?, ?, ") + NOW + ")", path))
        return false;
    BindText(path, seen.path);
    BindInt(path, (int64_t)seen.size);
    BindInt(path, seen.mtimeNs);
    BindInt(path, id);
    bool ok = Step(path);
    Finalize(path);
    if (!ok)
        return false;
    bool pathAdded = sqlite3_changes(db) == 1;
    // With a new dump the path row must be new too. If it is not, the row points to another
    // digest, and returning false makes the caller undo the new dump and its details as well.
    if (dumpAdded && !pathAdded) {
        // Another run read other bytes under this path, size and time.
        why = "catalogued before with other bytes under the same size and time; "
              "the file changed without its time changing";
        return false;
    }
    // New bytes give ADDED_DUMP, known bytes under a new path, size or time ADDED_PATH, and a file
    // known in both respects ADDED_NOTHING.
    outcome = dumpAdded ? ADDED_DUMP : pathAdded ? ADDED_PATH : ADDED_NOTHING;
    return true;
}

}  // namespace

// On failure nothing of this file stays in the database and the connection is ready for the next
// call, so a run can go on with other files.
bool AddToCatalog(Catalog& catalog, const SeenFile& seen, const std::string& sha256,
                  const DumpRows* rows, AddOutcome& outcome, std::string& error) {
    sqlite3* db = catalog.db;
    // IMMEDIATE takes the write lock at once, waiting for another run's
    // transaction, rather than failing when a read turns into a write.
    if (!Exec(db, "BEGIN IMMEDIATE", error)) {
        error = Shown(seen.path) + ": not added: " + error;
        return false;
    }
    std::string why;
    if (!AddInTransaction(db, seen, sha256, rows, outcome, why)) {
        // The message is built before the ROLLBACK, which would replace the connection's last
        // error.
        error = why.empty() ? DbError(db, Shown(seen.path) + ": not added")
                            : Shown(seen.path) + ": not added: " + why;
        std::string ignored;
        Exec(db, "ROLLBACK", ignored);
        return false;
    }
    // A COMMIT that fails can leave the transaction open, and the next BEGIN would then fail; the
    // ROLLBACK ends it.
    if (!Exec(db, "COMMIT", error)) {
        error = Shown(seen.path) + ": not added: " + error;
        std::string ignored;
        Exec(db, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

namespace {

// The type is that of the stored value, not the declared column, and is asked before any read,
// since reading as another type may convert the value.
JsonValue ColumnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return JsonValue(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return JsonValue(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return JsonValue(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                     (size_t)sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        // JSON has no type for raw bytes, so a blob goes out as hex: the bytes 0x83 0x41 become
        // "8341".
        return JsonValue(HexBytes(std::string(reinterpret_cast<const char*>(sqlite3_column_blob(st, c)),
                                              (size_t)sqlite3_column_bytes(st, c))));
    default: break;
    }
    return JsonValue(nullptr);
}

bool ExportTable(sqlite3* db, const std::string& dbPath, const std::string& table,
                 const std::string& dir, std::string& error) {
    const std::string target = JoinPath(dir, table + ".jsonl");
    OutputFile out;
    if (!OpenOutput(target, {dbPath}, out, error, OUTPUT_REPLACE_NO_LINK))
        return false;
    sqlite3_stmt* st = nullptr;
    // The rowid order, or the key's for a table without one: the same
    // catalogue always gives the same files.
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &st, nullptr) != SQLITE_OK) {
        error = DbError(db, table);
        AbandonOutput(out);
        return false;
    }
    // Once the output is open, each way out either abandons or commits it, and a read that stops
    // early never commits a shortened table.
    int rc;
    const int columns = sqlite3_column_count(st);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        JsonValue row = JsonValue::object();
        for (int c = 0; c < columns; ++c)
            row[sqlite3_column_name(st, c)] = ColumnValue(st, c);
        std::string line = FormatJsonCompact(row) + "\n";
        WriteOutput(out, line.data(), line.size());
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        error = DbError(db, table);
        AbandonOutput(out);
        return false;
    }
    return CommitOutput(out, error);
}

}  // namespace

// A plain BEGIN takes its snapshot at the first SELECT and blocks no writer in WAL mode. Tables
// are committed to their files one at a time, so when a later one fails the earlier files are not
// undone here.
bool ExportCatalog(Catalog& catalog, const std::string& dir, std::string& error) {
    if (!EnsureDirectory(dir, error))
        return false;
    // One read transaction: every file from the same state of the catalogue.
    if (!Exec(catalog.db, "BEGIN", error))
        return false;
    bool ok = true;
    for (int t = 0; ok && t < CATALOG_TABLE_COUNT; ++t)
        ok = ExportTable(catalog.db, catalog.path, CATALOG_TABLES[t], dir, error);
    // Nothing was written to the database, so COMMIT merely ends the snapshot, after a failure
    // too. Its own error is dropped to keep the one from ExportTable.
    std::string ignored;
    Exec(catalog.db, "COMMIT", ignored);
    return ok;
}
