// One job: opens the drawing, then describes its preview or writes its
// picture through the row pipeline into an output file that appears only
// once complete. The outcome carries the message the user sees.
#include "convert.h"

#include <new>

#include "row_pipeline.h"
#include "../report/describe.h"
#include "../report/drawing.h"
#include "../report/shown_name.h"
#include "../system/input_stream.h"
#include "../system/output_file.h"
#include "../system/platform.h"

namespace cdrpreview {
namespace {

// A failed job: its line, and with --json its object, which carries the
// picture library's status token when the failure is one the library
// names (-1: the tool's own).
Outcome failure(const Job& job, const Options& o, const std::string& what, int status = -1) {
    Outcome outcome;
    outcome.result = Outcome::Result::Failed;
    outcome.message = shownName(job.name) + ": " + what;
    if (o.json) outcome.text = failureAsJson(job.name, what, cdrpicture::statusId(status));
    return outcome;
}

// Why a preview the reader opened still cannot be written, or empty: the
// library's reason, and for a picture over the pixel limit how to lift it.
std::string unwritable(const Drawing& drawing) {
    const cdrpicture::Error why = drawing.deliverable();
    if (!why.failed()) return "";
    if (why.status == CDRP_TOO_LARGE) return why.message + "; raise the limit with --max-pixels N (or none)";
    return why.message;
}

std::string outputName(const Job& job) { return job.output == "-" ? "standard output" : shownName(job.output); }

// The folder that cannot be made is the cause for every picture that goes
// into it or below: said once, without a drawing's name.
Outcome folderFailure(const FolderProblem& problem) {
    Outcome outcome;
    outcome.result = Outcome::Result::Failed;
    outcome.message = "cannot make folder " + shownName(problem.folder) + ": " + problem.reason;
    outcome.sharedCause = true;
    return outcome;
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The picture was written, though not every row arrived: the message says
// which rows are in it. An early end is a failure; a run-length end code,
// the drawing's own, is not, and needs no word.
Outcome writtenShort(const Job& job, const cdrpicture::Error& stop) {
    Outcome outcome;
    if (stop.status == CDRP_OK) return outcome;
    outcome.result = Outcome::Result::WrittenInPart;
    outcome.message = shownName(job.name) + ": " + stop.message + "; they are written to " + outputName(job) +
                      ", the rest left blank";
    return outcome;
}

Outcome writePicture(const Job& job, const Options& o, Drawing& drawing, OutputFolders& folders) {
    const PreviewDescription& preview = drawing.description();
    const PictureLayout layout = outputLayout(preview, job.format, o.size);
    const std::string refusal = formatRefusal(job.format, layout);
    if (!refusal.empty()) return failure(job, o, refusal);
    // A preview none of whose rows arrive has no picture: nothing is
    // written, whatever size its header claims.
    RowPipeline pipeline(drawing, layout);
    if (!pipeline.start()) return failure(job, o, pipeline.rowsOutcome().message + "; no picture written");
    if (job.makeFolders) {
        const FolderProblem problem = folders.make(textOf(pathOf(job.output).parent_path()));
        if (!problem.folder.empty()) return folderFailure(problem);
    }
    std::string error;
    auto output = job.output == "-" ? OutputFile::standardOutput() : OutputFile::create(job.output, &error, job.thumbnail);
    if (!output) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    const WriterOutput target{output->file(), output->seekable(), output->scratchFolder()};
    auto writer = makeWriter(job.format, target, layout);
    // A thumbnail factory may keep whatever is at the output, whatever the
    // exit status: a thumbnail is whole or not written, and one whose rows
    // stop early is given up at once.
    const RowPipeline::Ending ending = pipeline.finishInto(*writer, job.thumbnail);
    const cdrpicture::Error& stop = pipeline.rowsOutcome();
    if (ending == RowPipeline::Ending::WriterFailed) {
        return failure(job, o, "cannot write " + outputName(job) + ": " + writer->error());
    }
    if (ending == RowPipeline::Ending::Abandoned) return failure(job, o, stop.message + "; no thumbnail written");
    if (!output->commit(&error) && error.empty()) error = "unknown error";
    if (!error.empty()) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    return writtenShort(job, stop);
}

// heldBytes: the bytes of the file the drawing is read from, or -1.
Outcome runOpened(const Job& job, const Options& o, Drawing& drawing, int64_t heldBytes, OutputFolders& folders) {
    const PreviewDescription& preview = drawing.description();
    if (o.info) {
        StoredBytes bytes;
        bytes.held = heldBytes;
        bytes.needed = drawing.bytesForRows(&bytes.exact);
        Outcome outcome;
        outcome.text = o.json ? describeAsJson(job.name, preview, bytes) : describeAsText(job.name, preview, bytes);
        return outcome;
    }
    const std::string reason = unwritable(drawing);
    if (!reason.empty()) return failure(job, o, reason, drawing.deliverable().status);
    try {
        return writePicture(job, o, drawing, folders);
    } catch (const std::bad_alloc&) {
        return failure(job, o, "not enough memory for its preview (" + sizeText(preview.width, preview.height) + ")",
                       CDRP_NO_MEMORY);
    }
}

Outcome runJobUnguarded(const Job& job, const Options& o, OutputFolders& folders) {
    if (!job.refusal.empty()) {
        Outcome outcome = failure(job, o, job.refusal, job.refusalStatus);
        if (job.refusalNamesIt) outcome.message = job.refusal;
        return outcome;
    }
    std::string error;
    const int fd = openInput(job.input, &error);
    if (fd < 0) return failure(job, o, "cannot read it: " + error, CDRP_READ_FAILED);
    const int64_t heldBytes = regularFileSize(fd);
    cdrpicture::Options options;
    options.padMono = o.padMono;
    // The library's limit, as the user set it: a picture over it is refused
    // before a row is read, full or scaled. A description reads no row and
    // takes any size.
    options.maxPixels = o.info ? -1 : o.maxPixels;
    cdrpicture::Error refusal;
    auto drawing = Drawing::openDescriptor(fd, options, &refusal);
    if (!drawing) return failure(job, o, refusal.message, refusal.status);
    return runOpened(job, o, *drawing, heldBytes, folders);
}

}  // namespace

Outcome runJob(const Job& job, const Options& o, OutputFolders& folders) {
    try {
        return runJobUnguarded(job, o, folders);
    } catch (const std::bad_alloc&) {
        return failure(job, o, "not enough memory to convert it", CDRP_NO_MEMORY);
    } catch (const std::exception& e) {
        return failure(job, o, std::string("cannot convert it: ") + e.what());
    }
}

}  // namespace cdrpreview

