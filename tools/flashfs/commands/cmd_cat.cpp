// flashfs cat IMAGE INDEX: a file's content from an image of the whole area;
// cat IMAGE --sectors LIST: sectors' bytes by number, as they stand.
#include "area_bytes.h"
#include "commands.h"
#include "console.h"
#include "recovery.h"
#include "recovery_cli.h"
#include "recovery_words.h"
#include "safe_output.h"

namespace {

// Every sector is looked at before the output is opened, so a refusal
// leaves -o OUT as it was.
int CatSectors(const CommandLine& cl) {
    std::string error;
    if (cl.given[OPT_DELETED])
        return Fail(cl, "--deleted goes with INDEX; --sectors reads sectors whoever holds them");
    AreaImage image;
    std::vector<unsigned char> bytes;
    if (!LoadWholeImage(cl, image, bytes, error))
        return Fail(cl, error);
    RawSectorFacts facts = DescribeRawSectors(image, bytes, cl.sectorList);
    if (!facts.outside.empty())
        return Fail(cl, "--sectors: " + OutsideAreaText(image, facts));
    std::string target = cl.given[OPT_OUTPUT] ? cl.value[OPT_OUTPUT] : "-";
    OutputFile out;
    if (!OpenOptionOutput(cl, target, out, error))
        return Fail(cl, error);
    // One sector at a time: a list may repeat the whole area many times over.
    std::vector<unsigned char> sector;
    for (const SectorSpan& span : cl.sectorList)
        for (int s = span.first; s <= span.last && !out.failed; ++s) {
            sector.clear();
            TakeAreaSector(image, bytes, s, sector);
            WriteOutput(out, sector.data(), sector.size());
        }
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    if (!ShortfallNone(facts.shortfall)) {
        PrintError(cl.command->name, RawSectorsNote(facts));
        return EXIT_FOUND;
    }
    return EXIT_OK;
}

}  // namespace

int RunCat(const CommandLine& cl) {
    int j;
    std::string error;
    bool bySectors = cl.given[OPT_SECTOR_LIST];
    if (bySectors && cl.operands.size() > 1)
        return Fail(cl, "give INDEX or --sectors LIST, not both (flashfs cat --help)");
    if (!bySectors && cl.operands.size() < 2)
        return Fail(cl, "give an entry's INDEX, or --sectors LIST (flashfs cat --help)");
    if (bySectors)
        return CatSectors(cl);
    if (!ParseEntryIndex(cl.operands[1].text, j, error))
        return Fail(cl, error);
    AreaImage image;
    std::vector<unsigned char> bytes;
    if (!LoadWholeImage(cl, image, bytes, error) ||
        !CheckReadableEntry(image.block, j, cl.given[OPT_DELETED], error))
        return Fail(cl, error);
    RecoveredFile file = RecoverFile(image, bytes, j);
    std::string entry = "entry " + std::to_string(j);
    if (!DirEntryIsLive(image.block, j))
        PrintError(cl.command->name,
                   entry + " is " + EntryUseWord(EntryUseOf(image.block, j)) +
                       ": read along the FAT as it stands now, which may have given its sectors "
                       "to other files since");
    std::string target = cl.given[OPT_OUTPUT] ? cl.value[OPT_OUTPUT] : "-";
    OutputFile out;
    // Refuses a terminal as "-": a file's bytes are anything, escape sequences too.
    if (!OpenOptionOutput(cl, target, out, error))
        return Fail(cl, error);
    if (!file.content.empty())
        WriteOutput(out, file.content.data(), file.content.size());
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    if (!RecoveredWhole(file)) {
        PrintError(cl.command->name, entry + ": " + RecoveryNote(file));
        return EXIT_FOUND;
    }
    return EXIT_OK;
}
