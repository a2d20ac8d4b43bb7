// flashfs extract IMAGE DIR: every file into DIR, with a manifest.
#include <cstdio>

#include "area_bytes.h"
#include "cell_words.h"
#include "check.h"
#include "check_words.h"
#include "commands.h"
#include "console.h"
#include "file_names.h"
#include "recovery.h"
#include "recovery_words.h"
#include "safe_output.h"
#include "target_dir.h"

namespace {

const char* const MANIFEST = "MANIFEST.tsv";

struct Planned {
    int entry;
    std::string name;  // the file name in DIR
    RecoveredFile file;
};

// A file --orphans adds, of sectors no live entry reaches.
struct Salvage {
    std::string name;
    SalvagedFile file;
};

// The stored name bytes up to the end of the name, for the manifest: a
// live entry's name, or an unused entry's byte 0 and the rest of its name.
std::string StoredNameBytes(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return EntryNameBytes(mb, j);
    return std::string(1, (char)DirEntryBytes(mb, j)[0]) + ShownNameBytes(mb, j);
}

bool WriteFile(const std::string& path, const std::string& input, const void* data, size_t n,
               OutputMode mode, std::string& error) {
    OutputFile out;
    if (!OpenOutput(path, {input}, out, error, mode))
        return false;
    if (n > 0)
        WriteOutput(out, data, n);
    return CommitOutput(out, error);
}

// "orphan-030", "orphan-030-entry-07-NAME", "freed-030-entry-07-NAME":
// distinct by their sector and entry, each one path component.
std::string SalvageFileName(const MasterBlock& mb, const SalvagedFile& f) {
    char head[32];
    snprintf(head, sizeof head, "%s-%03d", f.kind == SALVAGE_FREED_ENTRY ? "freed" : "orphan",
             f.first);
    std::string name = head;
    if (f.entry >= 0) {
        snprintf(head, sizeof head, "-entry-%02d-", f.entry);
        name += head + SafeFileName(ShownNameBytes(mb, f.entry), !DirEntryIsLive(mb, f.entry));
    }
    return name;
}

// A block that is no master block makes an orphan of nearly every sector:
// hundreds of files of nothing, so it is refused instead.
bool PlanSalvage(const AreaImage& image, const std::vector<unsigned char>& bytes,
                 std::vector<Salvage>& plan, std::string& error) {
    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    NoMasterBlockFacts facts;
    if (JudgeCheck(image, problems, facts) == VERDICT_NOT_A_MASTER_BLOCK) {
        error = "--orphans: " + EscapeForTerminal(image.label) + ": " + NoMasterBlockText(facts);
        return false;
    }
    for (SalvagedFile& f : SalvageOrphans(image, bytes, problems))
        plan.push_back({SalvageFileName(image.block, f), std::move(f)});
    return true;
}

// The entries to write, in index order, each with its safe file name and
// what its chain holds; names in reserved are left to others.
std::vector<Planned> PlanFiles(const AreaImage& image, const std::vector<unsigned char>& bytes,
                               bool deleted, std::vector<std::string> reserved) {
    const MasterBlock& mb = image.block;
    std::vector<NamedEntry> named;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (EntryTaken(mb, j, deleted))
            named.push_back({j, ShownNameBytes(mb, j), !DirEntryIsLive(mb, j)});
    reserved.push_back(MANIFEST);
    std::vector<std::string> names = AssignFileNames(named, reserved);
    std::vector<Planned> plan;
    for (size_t k = 0; k < named.size(); ++k)
        plan.push_back({named[k].index, names[k], RecoverFile(image, bytes, named[k].index)});
    return plan;
}

// Everything is looked at before anything is written, so a refusal
// leaves DIR as it was.
bool CheckTargets(const std::string& dir, const std::vector<Planned>& plan,
                  const std::vector<Salvage>& salvage, bool force, const std::string& input,
                  std::string& error) {
    if (!EnsureDirectory(dir, error))
        return false;
    std::vector<std::string> targets;
    for (const Planned& p : plan)
        targets.push_back(p.name);
    for (const Salvage& p : salvage)
        targets.push_back(p.name);
    targets.push_back(MANIFEST);
    for (const std::string& name : targets) {
        std::string path = JoinPath(dir, NativeFileName(name));
        PathKind kind = PathKindOf(path);
        if (kind == PATH_MISSING)
            continue;
        if (!force) {
            error = path + ": already exists; --force replaces what is in DIR";
            return false;
        }
        if (kind != PATH_REGULAR && kind != PATH_LINK) {
            error = path + ": is not a file; it is left alone";
            return false;
        }
        // Found now rather than by the write itself, so no file is written before the refusal.
        FileIdentity a, b;
        if (IdentifyFile(path, a) && IdentifyInput(input, b) && a.volume == b.volume &&
            a.file == b.file) {
            error = path + ": is the input " +
                    (input == "-" ? std::string("on standard input") : input) + "; give another DIR";
            return false;
        }
    }
    return true;
}

// What extract wrote, its manifest and the first write that failed.
struct Written {
    std::string manifest = "index\tuse\tname_hex\tfile\tsectors\tbytes\tchain\n";
    int files = 0, incomplete = 0, salvaged = 0;
    std::string failed;  // the files before it stay listed
};

// One manifest line per file planned; a file not read whole is also told
// on standard error.
void ListFile(const CommandLine& cl, const MasterBlock& mb, const Planned& p, Written& w) {
    const RecoveredFile& f = p.file;
    bool whole = RecoveredWhole(f);
    std::string how = whole ? ChainEndText(f.end) : RecoveryNote(f);
    if (!whole) {
        ++w.incomplete;
        PrintError(cl.command->name,
                   "entry " + std::to_string(p.entry) + " (" + p.name + "): " + how);
    }
    char line[64];
    snprintf(line, sizeof line, "%d\t%s\t", p.entry, EntryUseWord(EntryUseOf(mb, p.entry)));
    w.manifest += line + HexBytes(StoredNameBytes(mb, p.entry)) + "\t" + p.name +
                  "\t" + std::to_string(f.chain.end.length) + "\t" +
                  std::to_string(f.content.size()) + "\t" + how + "\n";
}

// A salvaged file's line: the entry that starts it, or '-' where none does.
void ListSalvage(const CommandLine& cl, const MasterBlock& mb, const Salvage& p, Written& w) {
    const SalvagedFile& f = p.file;
    std::string how = SalvageText(mb, f);
    if (!SalvagedWhole(f)) {
        ++w.incomplete;
        PrintError(cl.command->name, p.name + ": " + how);
    }
    bool tied = f.entry >= 0;
    w.manifest += (tied ? std::to_string(f.entry) : "-") + "\t" +
                  (f.kind == SALVAGE_FREED_ENTRY ? "freed" : "orphan") + "\t" +
                  (tied ? HexBytes(StoredNameBytes(mb, f.entry)) : "-") + "\t" + p.name + "\t" +
                  std::to_string(f.sectors.size()) + "\t" + std::to_string(f.content.size()) +
                  "\t" + how + "\n";
}

// The files in plan order, then the salvaged ones, each listed, until a
// write fails.
Written WriteFiles(const CommandLine& cl, const AreaImage& image, const std::string& dir,
                   const std::vector<Planned>& plan, const std::vector<Salvage>& salvage,
                   OutputMode mode) {
    Written w;
    for (const Planned& p : plan) {
        const RecoveredFile& f = p.file;
        if (!WriteFile(JoinPath(dir, NativeFileName(p.name)), image.label, f.content.data(),
                       f.content.size(), mode, w.failed))
            return w;
        ++w.files;
        ListFile(cl, image.block, p, w);
    }
    for (const Salvage& p : salvage) {
        const SalvagedFile& f = p.file;
        if (!WriteFile(JoinPath(dir, NativeFileName(p.name)), image.label, f.content.data(),
                       f.content.size(), mode, w.failed))
            return w;
        ++w.files;
        ++w.salvaged;
        ListSalvage(cl, image.block, p, w);
    }
    return w;
}

}  // namespace

int RunExtract(const CommandLine& cl) {
    AreaImage image;
    std::vector<unsigned char> bytes;
    std::string error;
    if (!LoadWholeImage(cl, image, bytes, error))
        return Fail(cl, error);
    const std::string& dir = cl.operands[1].text;
    bool force = cl.given[OPT_FORCE];
    std::vector<Salvage> salvage;
    if (cl.given[OPT_ORPHANS] && !PlanSalvage(image, bytes, salvage, error))
        return Fail(cl, error);
    std::vector<std::string> salvageNames;
    for (const Salvage& p : salvage)
        salvageNames.push_back(p.name);
    std::vector<Planned> plan = PlanFiles(image, bytes, cl.given[OPT_DELETED], salvageNames);
    if (!CheckTargets(dir, plan, salvage, force, image.label, error))
        return Fail(cl, error);

    OutputMode mode = force ? OUTPUT_REPLACE_NO_LINK : OUTPUT_NEW_ONLY;
    Written w = WriteFiles(cl, image, dir, plan, salvage, mode);
    // Whatever was written is listed, even when a write failed on the way.
    bool listed = WriteFile(JoinPath(dir, MANIFEST), image.label, w.manifest.data(),
                            w.manifest.size(), mode, error);
    if (!w.failed.empty()) {
        // One line: a full disk fails the manifest too, for the same reason.
        w.failed += listed ? "; the files written before it are in " + std::string(MANIFEST)
                           : "; " + std::string(MANIFEST) + " not written either";
        return Fail(cl, w.failed);
    }
    if (!listed)
        return Fail(cl, error);
    std::string summary = EscapeForTerminal(dir) + ": " + std::to_string(w.files) +
                          (w.files == 1 ? " file" : " files") +
                          (cl.given[OPT_ORPHANS]
                               ? " (" + std::to_string(w.salvaged) + " salvaged)"
                               : "") +
                          " and " + MANIFEST + " written";
    if (w.incomplete > 0)
        summary += "; " + std::to_string(w.incomplete) + " not read whole (see " + MANIFEST + ")";
    PrintOut(summary + "\n");
    return w.incomplete > 0 ? EXIT_FOUND : EXIT_OK;
}
