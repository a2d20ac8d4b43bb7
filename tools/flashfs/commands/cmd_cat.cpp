// flashfs cat IMAGE INDEX: a file's content from an image of the whole area.
#include "area_bytes.h"
#include "commands.h"
#include "console.h"
#include "recovery.h"
#include "recovery_cli.h"
#include "recovery_words.h"
#include "safe_output.h"

int RunCat(const CommandLine& cl) {
    int j;
    std::string error;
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
