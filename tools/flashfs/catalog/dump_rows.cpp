/*
 * Gathers everything stored about one dump in a single pass. The check runs first and gives the
 * problems and the verdict, then GatherEntry recovers and hashes each directory entry, and last
 * the cell facts give one row a sector. Rows are appended in index order, and a SectorRow carries
 * no number, so its place in the vector is its sector.
 */
#include "dump_rows.h"

#include "cell_facts.h"
#include "cell_words.h"
#include "check_words.h"
#include "entry_facts.h"
#include "json_out.h"
#include "recovery.h"
#include "sha256.h"

namespace {

EntryRow GatherEntry(const AreaImage& image, const std::vector<unsigned char>& bytes, int j) {
    // Zeroed at once, so that the early return for a blank entry leaves empty strings, zero
    // numbers and whole false.
    EntryRow row{};
    row.index = j;
    row.use = EntryUseOf(image.block, j);
    row.walked = row.use != ENTRY_BLANK;
    if (!row.walked)
        return row;  // all 0x00 or all 0xFF: no name either
    row.nameBytes = ShownNameBytes(image.block, j);
    row.nameText = JsonNameText(row.nameBytes);
    // The content cat gives (with --deleted for an entry not in use).
    RecoveredFile f = RecoverFile(image, bytes, j);
    row.first = f.first;
    row.chainLength = f.chain.end.length;
    row.endKind = ChainEndKindWord(f.end.kind);
    row.endText = ChainEndText(f.end);
    row.contentSha256 = Sha256Hex(f.content.data(), f.content.size());
    row.whole = RecoveredWhole(f);
    return row;
}

}  // namespace

DumpRows GatherDumpRows(const AreaImage& image, const std::vector<unsigned char>& bytes,
                        const std::string& sha256) {
    DumpRows rows{};
    rows.sha256 = sha256;
    rows.size = bytes.size();
    rows.fsStart = image.fsStart;
    rows.fsEnd = image.fsEnd;
    rows.mapLabel = image.mapLabel;

    // As check gives them: the image's length first.
    std::vector<Problem> problems = CheckImage(image);
    NoMasterBlockFacts facts;
    rows.verdict = JudgeCheck(image, problems, facts);
    if (rows.verdict == VERDICT_NOT_A_MASTER_BLOCK)
        rows.verdictWhy = NoMasterBlockText(facts);
    for (const Problem& p : problems) {
        // Counts start at zero from the braces on rows; the kind is used directly as the index.
        ++rows.problemCounts[p.kind];
        rows.problems.push_back({p.kind, p.entry, p.sector, ProblemText(image.block, p, NAME_UTF8)});
    }

    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        rows.entries.push_back(GatherEntry(image, bytes, j));

    std::vector<CellFacts> cells = FindAllCellFacts(image.block, image.fsStart, image.fsEnd, -1);
    for (const CellFacts& c : cells) {
        // The list of reads may be empty or shorter than the map; a sector it does not cover keeps
        // -1.
        int read = -1;
        if (!image.reads.empty() && c.sector < (int)image.reads.size())
            read = image.reads[c.sector];
        rows.sectors.push_back({c.state, c.decider, c.deciderPosition, c.fat, read});
    }
    return rows;
}
