// flashfs extract IMAGE DIR: every file into DIR, with a manifest.
#include <cstdio>

#include "area_bytes.h"
#include "commands.h"
#include "console.h"
#include "file_names.h"
#include "recovery.h"
#include "safe_output.h"
#include "target_dir.h"

namespace {

const char* const MANIFEST = "MANIFEST.tsv";

struct Planned {
    int entry;
    std::string name;  // the file name in DIR
    RecoveredFile file;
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

}  // namespace

int RunExtract(const CommandLine& cl) {
    AreaImage image;
    std::vector<unsigned char> bytes;
    std::string error;
    if (!LoadWholeImage(cl, image, bytes, error))
        return Fail(cl, error);
    const MasterBlock& mb = image.block;
    const std::string& dir = cl.operands[1].text;
    bool force = cl.given[OPT_FORCE];

    std::vector<NamedEntry> named;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (EntryTaken(mb, j, cl.given[OPT_DELETED]))
            named.push_back({j, ShownNameBytes(mb, j), !DirEntryIsLive(mb, j)});
    std::vector<std::string> names = AssignFileNames(named, {MANIFEST});
    std::vector<Planned> plan;
    for (size_t k = 0; k < named.size(); ++k)
        plan.push_back({named[k].index, names[k], RecoverFile(image, bytes, named[k].index)});

    // Everything is looked at before anything is written, so a refusal
    // leaves DIR as it was.
    if (!EnsureDirectory(dir, error))
        return Fail(cl, error);
    std::vector<std::string> targets;
    for (const Planned& p : plan)
        if (p.file.pastImageSector < 0)
            targets.push_back(p.name);
    targets.push_back(MANIFEST);
    for (const std::string& name : targets) {
        std::string path = JoinPath(dir, NativeFileName(name));
        PathKind kind = PathKindOf(path);
        if (kind == PATH_MISSING)
            continue;
        if (!force)
            return Fail(cl, path + ": already exists; --force replaces what is in DIR");
        if (kind != PATH_REGULAR && kind != PATH_LINK)
            return Fail(cl, path + ": is not a file; it is left alone");
        // Found now rather than by the write itself, so no file is written before the refusal.
        FileIdentity a, b;
        if (IdentifyFile(path, a) && IdentifyInput(image.label, b) && a.volume == b.volume &&
            a.file == b.file)
            return Fail(cl, path + ": is the input " +
                                (image.label == "-" ? std::string("on standard input") : image.label) +
                                "; give another DIR");
    }

    OutputMode mode = force ? OUTPUT_REPLACE_NO_LINK : OUTPUT_NEW_ONLY;
    std::string manifest = "index\tuse\tname_hex\tfile\tsectors\tbytes\tchain\n";
    int written = 0, incomplete = 0;
    std::string failed;  // the first write that failed; the files before it stay listed
    for (const Planned& p : plan) {
        const RecoveredFile& f = p.file;
        bool whole = RecoveredWhole(f);
        bool write = f.pastImageSector < 0;
        if (write) {
            if (!WriteFile(JoinPath(dir, NativeFileName(p.name)), image.label, f.content.data(),
                           f.content.size(), mode, failed))
                break;
            ++written;
        }
        std::string how = whole ? f.end.text : RecoveryNote(f);
        if (!write)
            how += "; nothing written";
        if (!whole) {
            ++incomplete;
            PrintError(cl.command->name,
                       "entry " + std::to_string(p.entry) + " (" + p.name + "): " + how);
        }
        char line[64];
        snprintf(line, sizeof line, "%d\t%s\t", p.entry, EntryUseWord(EntryUseOf(mb, p.entry)));
        manifest += line + HexBytes(StoredNameBytes(mb, p.entry)) + "\t" + (write ? p.name : "-") +
                    "\t" + std::to_string(f.chain.end.length) + "\t" +
                    std::to_string(write ? f.content.size() : 0) + "\t" + how + "\n";
    }
    // Whatever was written is listed, even when a write failed on the way.
    bool listed = WriteFile(JoinPath(dir, MANIFEST), image.label, manifest.data(), manifest.size(),
                            mode, error);
    if (!failed.empty()) {
        // One line: a full disk fails the manifest too, for the same reason.
        failed += listed ? "; the files written before it are in " + std::string(MANIFEST)
                         : "; " + std::string(MANIFEST) + " not written either";
        return Fail(cl, failed);
    }
    if (!listed)
        return Fail(cl, error);
    std::string summary = EscapeForTerminal(dir) + ": " + std::to_string(written) +
                          (written == 1 ? " file" : " files") + " and " + MANIFEST + " written";
    if (incomplete > 0)
        summary += "; " + std::to_string(incomplete) + " not read whole (see " + MANIFEST + ")";
    PrintOut(summary + "\n");
    return incomplete > 0 ? EXIT_FOUND : EXIT_OK;
}
