// flashfs catalog DB IMAGE...: every dump into a SQLite catalogue, read
// and hashed in several threads, written by this one (host build).
#include "commands.h"
#include "console.h"
#ifdef FLASHFS_HAVE_CATALOG
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "catalog_inputs.h"
#include "catalog_store.h"
#include "dump_rows.h"
#include "image_input.h"
#include "image_map.h"
#include "sha256.h"
#endif

#ifdef FLASHFS_HAVE_CATALOG
namespace {

// What a reader thread made of one file, for the writer.
struct ReadResult {
    // Index into Shared::files, set by Reader rather than ReadOne. Results arrive in the order the
    // reads finish, so the writer needs it to find the SeenFile a result belongs to.
    size_t file;
    bool usable;
    std::string why;  // when not usable
    std::string note;  // a map beside the dump left alone, and why
    std::string sha256;
    std::unique_ptr<DumpRows> rows;  // null when the digest was in the catalogue already
};

// What the readers and the writer share. The two pointed-to containers must not change while
// readers run, since they are read without the lock; next is atomic, and results is touched only
// under lock. It has to outlive every reader thread.
struct Shared {
    const std::vector<SeenFile>* files;
    const std::set<std::string>* digests;  // in the catalogue when the run began
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable ready;
    std::deque<ReadResult> results;
};

// Value-initialised, so usable starts false and each early return is a refusal with its reason in
// why; only the end of the function sets it true.
ReadResult ReadOne(const SeenFile& f, const std::set<std::string>& digests) {
    ReadResult r{};
    AreaImage image;
    std::vector<unsigned char> bytes;
    if (!LoadImageWhole(f.path, RangeOptions{}, image, bytes, r.why))
        return r;
    // The map beside a dump says which of its sectors were never read; one
    // that does not fit leaves the dump out rather than half understood.
    MapReading map;
    if (!ReadImageMap(f.path, "", 0, image, map, r.why))
        return r;
    if (map.ignored)
        r.note = map.note;
    // f.size dates from the collecting of the inputs. A file listed with 4096 bytes that now
    // yields 8192 is refused, so its digest is not stored beside a stale size.
    if (bytes.size() != f.size) {
        r.why = EscapeForTerminal(f.path) + ": changed while it was read";
        return r;
    }
    r.sha256 = Sha256Hex(bytes.data(), bytes.size());
    // A digest known at the start needs no rows, so gathering and the verdict test are both
    // skipped. Two identical new files in one run both get rows here, because the set is not
    // updated; AddToCatalog's outcome then tells them apart.
    if (digests.count(r.sha256) == 0) {
        r.rows.reset(new DumpRows(GatherDumpRows(image, bytes, r.sha256)));
        if (r.rows->verdict == VERDICT_NOT_A_MASTER_BLOCK) {
            r.why = EscapeForTerminal(f.path) + ": not a dump: " + r.rows->verdictWhy;
            r.rows.reset();
            return r;
        }
    }
    r.usable = true;
    return r;
}

// Claims one index at a time until none is left. fetch_add returns the old value, so no two
// threads get the same file: with 3 files and 2 readers, claims 0, 1 and 2 are read, and 3 and 4
// end the threads. Each claim pushes exactly one result, refused or not, which the writer's loop
// counts on.
void Reader(Shared& s) {
    for (;;) {
        size_t k = s.next.fetch_add(1);
        if (k >= s.files->size())
            return;
        ReadResult r = ReadOne((*s.files)[k], *s.digests);
        r.file = k;
        // Taken only after the read and the hash, so readers hold each other up for no more than
        // the push.
        std::lock_guard<std::mutex> hold(s.lock);
        s.results.push_back(std::move(r));
        s.ready.notify_one();
    }
}

// Changed by the writing thread alone, so it needs no lock. Each distinct path and each input
// problem lands in exactly one count, so the four add up to the total in the summary.
struct Tally {
    size_t added = 0;       // new dumps
    size_t newPaths = 0;    // dumps there already, under a new path
    size_t known = 0;       // the same path, size and time as before
    size_t skipped = 0;     // not dumps, unreadable, not written
};

std::string SummaryLine(const std::string& db, size_t total, const Tally& t, double seconds) {
    // Holds the elapsed time, not a rate: 12.34 becomes "12.3 s".
    char rate[64];
    snprintf(rate, sizeof rate, "%.1f s", seconds);
    return EscapeForTerminal(db) + ": " + std::to_string(total) + " files: " +
           std::to_string(t.added) + " dumps added, " + std::to_string(t.newPaths) +
           " already there under another path, " + std::to_string(t.known) +
           " catalogued before, " + std::to_string(t.skipped) + " skipped (" + rate + ")";
}

int RunExport(const CommandLine& cl) {
    if (cl.operands.size() != 1)
        return Fail(cl, "--export takes the database alone, no images");
    RemovePendingOutputsOnInterrupt();
    Catalog catalog;
    std::string error;
    if (!OpenCatalog(cl.operands[0].text, false, catalog, error))
        return Fail(cl, error);
    // The result is kept so the catalogue is closed on success and failure alike before anything
    // is reported.
    bool ok = ExportCatalog(catalog, cl.value[OPT_EXPORT], error);
    CloseCatalog(catalog);
    return ok ? EXIT_OK : Fail(cl, error);
}

}  // namespace
#endif

int RunCatalog(const CommandLine& cl) {
#ifdef FLASHFS_HAVE_CATALOG
    // Comes before the operand count below, which would refuse the single operand an export takes.
    if (cl.given[OPT_EXPORT])
        return RunExport(cl);
    if (cl.operands.size() < 2)
        return Fail(cl, "give the images or directories to catalogue after the database");
    for (const Operand& o : cl.operands)
        if (o.device || o.text == "-")
            return Fail(cl, "catalogues files and directories, not standard input or the device");
    const std::string dbPath = cl.operands[0].text;
    // The database is an output: never one of the images.
    FileIdentity dbId;
    // Compared by volume and file identity, so another spelling of the same path is caught too.
    // This runs before OpenCatalog, so a refusal leaves the database untouched.
    if (IdentifyFile(dbPath, dbId))
        for (size_t k = 1; k < cl.operands.size(); ++k) {
            FileIdentity id;
            if (IdentifyFile(cl.operands[k].text, id) && id.volume == dbId.volume && id.file == dbId.file)
                return Fail(cl, EscapeForTerminal(cl.operands[k].text) +
                                    " is the database; it cannot also be an image");
        }
    auto start = std::chrono::steady_clock::now();
    Catalog catalog;
    std::string error;
    if (!OpenCatalog(dbPath, true, catalog, error))
        return Fail(cl, error);
    // The database's own files are no dumps, wherever a walk meets them.
    std::vector<FileIdentity> skip;
    // Done after OpenCatalog, so that files created by opening the database can be identified as
    // well.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        FileIdentity id;
        if (IdentifyFile(dbPath + suffix, id))
            skip.push_back(id);
    }
    std::set<std::string> seenKeys, digests;
    if (!LoadCatalogued(catalog, seenKeys, digests, error)) {
        CloseCatalog(catalog);
        return Fail(cl, error);
    }
    std::vector<std::string> operands;
    for (size_t k = 1; k < cl.operands.size(); ++k)
        operands.push_back(cl.operands[k].text);
    std::vector<SeenFile> all, files;
    std::vector<std::string> problems;
    CollectInputs(operands, skip, all, problems);
    for (const std::string& p : problems)
        PrintError(cl.command->name, p);
    Tally tally;
    // An input problem does not stop the run, but it counts as skipped and so decides the exit
    // code.
    tally.skipped = problems.size();
    std::set<std::string> named;
    for (const SeenFile& f : all) {
        // Tested before seenKeys, so a path met twice is neither counted nor read a second time.
        if (!named.insert(f.path).second)
            continue;  // given twice
        if (seenKeys.count(SeenFileKey(f)) != 0)
            ++tally.known;
        else
            files.push_back(f);
    }
    const size_t total = named.size() + problems.size();

    Shared shared;
    shared.files = &files;
    shared.digests = &digests;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    unsigned jobs = cl.given[OPT_JOBS] ? (unsigned)cl.number[OPT_JOBS]
                                       : std::max(1u, std::thread::hardware_concurrency());
    // No more readers than files: 16 jobs for 3 files become 3. With no files the inner max gives
    // 1, and the loop below starts none.
    jobs = (unsigned)std::min<size_t>(jobs, std::max<size_t>(files.size(), 1));
    std::vector<std::thread> readers;
    for (unsigned k = 0; k < jobs && !files.empty(); ++k)
        readers.emplace_back(Reader, std::ref(shared));

    const bool progress = isatty(2) != 0;
    auto lastShown = start;
    bool lineShown = false;
    // Runs once per file because each yields one result; done counts results and is not an index
    // into files.
    for (size_t done = 0; done < files.size(); ++done) {
        ReadResult r;
        {
            // The lock covers only taking the result, so readers can go on pushing during the
            // database write. The predicate handles both a result pushed before the wait and a
            // spurious wakeup.
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.ready.wait(hold, [&] { return !shared.results.empty(); });
            r = std::move(shared.results.front());
            shared.results.pop_front();
        }
        const SeenFile& f = files[r.file];
        if (!r.note.empty()) {
            // Wipes the progress line first, or the message would be printed onto its end.
            if (lineShown)
                fputs("\r\x1b[K", stderr);
            lineShown = false;
            PrintError(cl.command->name, r.note);
        }
        AddOutcome outcome = ADDED_NOTHING;
        // An unusable file never reaches AddToCatalog and keeps the reader's reason; otherwise a
        // failed write puts its own in r.why.
        bool ok = r.usable && AddToCatalog(catalog, f, r.sha256, r.rows.get(), outcome, r.why);
        if (!ok) {
            if (lineShown)
                fputs("\r\x1b[K", stderr);
            lineShown = false;
            PrintError(cl.command->name, r.why);
            ++tally.skipped;
        } else if (outcome == ADDED_DUMP) {
            ++tally.added;
        } else if (outcome == ADDED_PATH) {
            ++tally.newPaths;
        } else {
            ++tally.known;
        }
        auto now = std::chrono::steady_clock::now();
        // Redrawn at most about five times a second, but always for the last file, so the final
        // count is shown.
        if (progress && (now - lastShown > std::chrono::milliseconds(200) || done + 1 == files.size())) {
            double seconds = std::chrono::duration<double>(now - start).count();
            fprintf(stderr, "\rflashfs: catalog: %zu of %zu files, %.0f a second\x1b[K", done + 1,
                    files.size(), seconds > 0 ? (done + 1) / seconds : 0.0);
            fflush(stderr);
            lastShown = now;
            lineShown = true;
        }
    }
    // All results are in by now, so the readers have only to find no index left. Joining is still
    // required before shared and the vectors it points to go out of scope.
    for (std::thread& t : readers)
        t.join();
    CloseCatalog(catalog);
    if (lineShown)
        fputs("\n", stderr);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintError(cl.command->name, SummaryLine(dbPath, total, tally, seconds));
    // A file left out is an input that could not be used.
    return tally.skipped == 0 ? EXIT_OK : EXIT_TROUBLE;
#else
    return Fail(cl, "catalog is not in this build (it needs SQLite: the host build with libsqlite3-dev)");
#endif
}
