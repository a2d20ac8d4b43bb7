#include "batch.h"

#include <set>

#include "console.h"
#include "image_files.h"
#include "names.h"

namespace {

// The exit codes are ordered by how bad they are.
int WorseExit(int a, int b) {
    return a > b ? a : b;
}

struct BatchRun {
    const CommandLine& cl;
    ReportOnImage report;
    bool json;
    bool whole;
    int worst = EXIT_OK;
    int images = 0;  // reports begun, unreadable ones included
};

// The image as messages and headers name it.
std::string ShownName(const Operand& operand) {
    if (operand.device)
        return "device";
    if (operand.text == "-")
        return "standard input";
    return EscapeForTerminal(operand.text);
}

// "path" and "sha256" first, so that every line starts alike, even one
// that is only an error. A stream has no digest: the field is left out,
// as every output leaves out what does not apply.
JsonValue LineHead(const Operand& operand, const std::string& digest) {
    JsonValue line = JsonValue::object();
    line["path"] = PathAsUtf8(operand.text);
    if (!digest.empty())
        line["sha256"] = digest;
    return line;
}

void ReportError(BatchRun& run, const Operand& operand, const std::string& digest,
                 const std::string& error) {
    Fail(run.cl, error);
    run.worst = WorseExit(run.worst, EXIT_TROUBLE);
    if (run.json) {
        JsonValue line = LineHead(operand, digest);
        line["error"] = error;
        PrintOut(FormatJsonLine(line));
    }
}

// The header of the next report, which begins here.
void PrintHeader(BatchRun& run, const Operand& operand) {
    if (!run.json)
        PrintOut(std::string(run.images > 0 ? "\n" : "") + "==> " + ShownName(operand) + " <==\n");
    ++run.images;
}

bool LoadForReport(const CommandLine& cl, const Operand& operand, bool whole, LoadedImage& in,
                   std::string& error) {
    in.whole = whole;
    in.device = operand.device;
    in.stream = !operand.device && operand.text == "-";
    if (!whole || operand.device)
        return LoadImageOperand(cl, operand, in.image, error);
    // Without --offset the bytes kept are the whole file's, digested from
    // them; with it only the area is kept, so the file is digested as read.
    bool read = cl.range.hasOffset
                    ? LoadImageWholeDigested(operand.text, cl.range, in.image, in.bytes,
                                             in.fileSha256, error)
                    : LoadImageWhole(operand.text, cl.range, in.image, in.bytes, error);
    return read && AttachImageMap(cl, operand, in.image, error);
}

void ReportOne(BatchRun& run, const Operand& operand) {
    PrintHeader(run, operand);
    std::string digest, error;
    // Hashed before it is read as an image, so that a file that is no image
    // is still told by its digest.
    if (run.json && !operand.device && FileSha256(operand.text, digest, error) == DIGEST_FAILED)
        return ReportError(run, operand, "", error);
    LoadedImage image;
    if (!LoadForReport(run.cl, operand, run.whole, image, error))
        return ReportError(run, operand, digest, error);
    ImageReport r;
    int status = run.report(run.cl, image, r);
    // Unlike a read's error, a report's does not name the image.
    if (!r.error.empty())
        return ReportError(run, operand, digest, ShownName(operand) + ": " + r.error);
    run.worst = WorseExit(run.worst, status);
    if (!run.json) {
        PrintOut(r.text);
        return;
    }
    JsonValue line = LineHead(operand, digest);
    for (auto it = r.json.begin(); it != r.json.end(); ++it)
        line[it.key()] = it.value();
    PrintOut(FormatJsonLine(line));
}

// Why a directory's entry is not read, for the note on standard error.
const char* SkipReason(FoundKind kind) {
    switch (kind) {
    case FOUND_DIRECTORY: return "a directory (--recursive reads the files below it)";
    case FOUND_LINKED_DIRECTORY: return "a link to a directory, which is not followed";
    case FOUND_TOO_DEEP: return "a directory too deep to go into";
    case FOUND_LOOP: return "a directory that holds itself";
    default: return "not a regular file";
    }
}

// A rescue map written beside its image (IMAGE.map) is not an image of its
// own: it is left out when its image is in the same listing.
bool IsMapBesideImage(const std::set<std::string>& images, const std::string& path) {
    const std::string suffix = ".map";
    return path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           images.count(path.substr(0, path.size() - suffix.size())) > 0;
}

// One step of a run: an image to report on, a directory that could not be
// listed (reported as an image that cannot be read), or a note.
struct Step {
    Operand operand;
    FoundKind kind;     // FOUND_IMAGE, FOUND_UNREADABLE, or what was skipped
    std::string error;  // FOUND_UNREADABLE
    bool empty = false;  // a note that the directory holds no image
};

void ListDirectorySteps(const CommandLine& cl, const std::string& dir, std::vector<Step>& steps) {
    std::vector<FoundFile> found = ListDirectory(dir, cl.given[OPT_RECURSIVE]);
    std::set<std::string> images;
    for (const FoundFile& f : found)
        if (f.kind == FOUND_IMAGE)
            images.insert(f.path);
    bool any = false;
    for (const FoundFile& f : found) {
        if (f.kind == FOUND_IMAGE && IsMapBesideImage(images, f.path))
            continue;
        steps.push_back({{f.path, false}, f.kind, f.error});
        any = any || f.kind == FOUND_IMAGE || f.kind == FOUND_UNREADABLE;
    }
    if (!any)
        steps.push_back({{dir, false}, FOUND_OTHER, "", true});
}

bool IsDirectoryOperand(const Operand& operand) {
    return !operand.device && operand.text != "-" && IsDirectoryPath(operand.text);
}

}  // namespace

int ReportOnEachImage(const CommandLine& cl, const std::vector<Operand>& images,
                      ReportOnImage report, bool whole) {
    std::string error;
    if (!CheckImageOperands(cl, (int)images.size(), error))
        return Fail(cl, error);
    bool several = images.size() > 1;
    for (const Operand& operand : images)
        several = several || IsDirectoryOperand(operand);
    if (!several) {
        // The command's own output, as it has always been.
        LoadedImage image;
        if (!LoadForReport(cl, images[0], whole, image, error))
            return Fail(cl, error);
        ImageReport r;
        int status = report(cl, image, r);
        if (!r.error.empty())
            return Fail(cl, r.error);
        PrintOut(cl.given[OPT_JSON] ? FormatJsonDocument(r.json) : r.text);
        return status;
    }
    // The directories are listed first, so that a run with nothing to read
    // is refused before it starts.
    std::vector<Step> steps;
    int readable = 0;
    for (const Operand& operand : images) {
        if (IsDirectoryOperand(operand))
            ListDirectorySteps(cl, operand.text, steps);
        else
            steps.push_back({operand, FOUND_IMAGE, ""});
    }
    for (const Step& step : steps)
        readable += step.kind == FOUND_IMAGE || step.kind == FOUND_UNREADABLE;
    // A run that read nothing must not pass for one that found nothing wrong.
    if (readable == 0)
        return Fail(cl, images.size() == 1 ? EscapeForTerminal(images[0].text) + ": no image in it"
                                           : "no image in the directories given");
    BatchRun run{cl, report, cl.given[OPT_JSON], whole};
    for (const Step& step : steps) {
        if (step.kind == FOUND_IMAGE) {
            ReportOne(run, step.operand);
        } else if (step.kind == FOUND_UNREADABLE) {
            // Shown as an image the run could not read.
            PrintHeader(run, step.operand);
            ReportError(run, step.operand, "", step.error);
        } else {
            PrintError(cl.command->name, EscapeForTerminal(step.operand.text) +
                                             (step.empty ? ": no image in it"
                                                         : std::string(": skipped: ") +
                                                               SkipReason(step.kind)));
        }
    }
    return run.worst;
}
