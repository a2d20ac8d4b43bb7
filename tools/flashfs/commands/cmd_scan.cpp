// flashfs scan DUMP: where in a larger dump a master block may begin.
#include "commands.h"
#include "console.h"
#include "dump_scan.h"
#include "image_input.h"
#include "scan_words.h"

int RunScan(const CommandLine& cl) {
    ScanSummary summary;
    std::string error;
    if (!ScanDump(cl.operands[0].text, summary, error))
        return Fail(cl, error);
    const std::string& label = cl.operands[0].text;
    PrintOut(cl.given[OPT_JSON] ? FormatScanJson(label, summary) : FormatScanText(label, summary));
    return summary.plausibleCount > 0 ? EXIT_OK : EXIT_FOUND;
}
