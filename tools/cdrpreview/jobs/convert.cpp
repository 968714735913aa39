// One job: opens the drawing, then describes its preview or writes its
// picture through the row pipeline into an output file that appears only
// once complete. The outcome carries the message the user sees.
#include "convert.h"

#include <filesystem>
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

Outcome failure(const Job& job, const Options& o, const std::string& what) {
    Outcome outcome;
    outcome.result = Outcome::Result::Failed;
    outcome.message = shownName(job.name) + ": " + what;
    if (o.json) outcome.text = failureAsJson(job.name, what);
    return outcome;
}

// Why a preview the reader opened still cannot be written, or empty.
std::string unwritable(const Drawing& drawing) {
    const cdrpicture::Error why = drawing.deliverable();
    return why.failed() ? why.message : "";
}

std::string outputName(const Job& job) { return job.output == "-" ? "standard output" : shownName(job.output); }

std::unique_ptr<OutputFile> openOutput(const Job& job, std::string* error) {
    if (job.output == "-") return OutputFile::standardOutput();
    if (job.makeFolders) {
        std::error_code ignored;  // a folder that cannot be made fails just below
        std::filesystem::create_directories(pathOf(job.output).parent_path(), ignored);
    }
    return OutputFile::create(job.output, error, job.thumbnail);
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// How the rows ended, in words, when they did not all arrive: the
// library's reason, or the run-length end code that ended them (no
// failure).
std::string howRowsEnded(const PreviewDescription& preview, const cdrpicture::Error& stop) {
    if (stop.status != CDRP_OK) return stop.message;
    return "its preview's end code comes after " + std::to_string(stop.rowsArrived) + " of " +
           std::to_string(preview.height) + " rows";
}

// Why the rows that did not arrive are not written blank.
std::string overLimit(const PictureLayout& layout) {
    return "blank rows to make up its " + sizeText(layout.width, layout.height) + " would be over the limit of " +
           std::to_string(CDRP_DEFAULT_MAX_PIXELS) + " pixels";
}

// The picture was written, though not every row arrived: the message says
// which rows are in it. An early end is a failure; an end code is not.
Outcome writtenShort(const Job& job, const PreviewDescription& preview, const PictureLayout& layout,
                     const cdrpicture::Error& stop, const RowPipeline& pipeline, RowPipeline::Ending ending) {
    Outcome outcome;
    const bool cut = ending == RowPipeline::Ending::Cut;
    if (stop.status == CDRP_OK && !cut) return outcome;  // the blank rest is the picture's own
    outcome.result = stop.status == CDRP_OK ? Outcome::Result::Done : Outcome::Result::WrittenInPart;
    std::string where = "they are written to " + outputName(job);
    if (cut) {
        where += " as a picture of " + sizeText(layout.width, pipeline.rowsWritten()) + " (" + overLimit(layout) + ")";
    } else {
        where += ", the rest left blank";
    }
    outcome.message = shownName(job.name) + ": " + (stop.status == CDRP_OK ? "note: " : "") +
                      howRowsEnded(preview, stop) + "; " + where;
    return outcome;
}

Outcome writePicture(const Job& job, const Options& o, Drawing& drawing) {
    const PreviewDescription& preview = drawing.description();
    const PictureLayout layout = outputLayout(preview, job.format, o.size);
    const std::string refusal = formatRefusal(job.format, layout);
    if (!refusal.empty()) return failure(job, o, refusal);
    // A preview none of whose rows arrive has no picture: nothing is
    // written, whatever size its header claims.
    RowPipeline pipeline(drawing, layout);
    if (!pipeline.start()) {
        const cdrpicture::Error& stop = pipeline.rowsOutcome();
        if (stop.status != CDRP_OK) return failure(job, o, stop.message + "; no picture written");
        return failure(job, o, howRowsEnded(preview, stop) + ", and " + overLimit(layout) + "; no picture written");
    }
    std::string error;
    auto output = openOutput(job, &error);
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
    return writtenShort(job, preview, layout, stop, pipeline, ending);
}

Outcome runOpened(const Job& job, const Options& o, Drawing& drawing) {
    const PreviewDescription& preview = drawing.description();
    if (o.info) {
        Outcome outcome;
        outcome.text = o.json ? describeAsJson(job.name, preview) : describeAsText(job.name, preview);
        return outcome;
    }
    const std::string reason = unwritable(drawing);
    if (!reason.empty()) return failure(job, o, reason);
    try {
        return writePicture(job, o, drawing);
    } catch (const std::bad_alloc&) {
        return failure(job, o, "not enough memory for its preview (" + sizeText(preview.width, preview.height) + ")");
    }
}

Outcome runJobUnguarded(const Job& job, const Options& o) {
    if (!job.refusal.empty()) return failure(job, o, job.refusal);
    std::string error;
    const int fd = openInput(job.input, &error);
    if (fd < 0) return failure(job, o, "cannot read it: " + error);
    cdrpicture::Options options;
    options.padMono = o.padMono;
    // The tool streams rows in bounded memory, so it takes pictures of any
    // size; a blank rest is bounded by the limit instead (PictureLayout).
    options.maxPixels = -1;
    cdrpicture::Error refusal;
    auto drawing = Drawing::openDescriptor(fd, options, &refusal);
    if (!drawing) return failure(job, o, refusal.message);
    return runOpened(job, o, *drawing);
}

}  // namespace

Outcome runJob(const Job& job, const Options& o) {
    try {
        return runJobUnguarded(job, o);
    } catch (const std::bad_alloc&) {
        return failure(job, o, "not enough memory to convert it");
    } catch (const std::exception& e) {
        return failure(job, o, std::string("cannot convert it: ") + e.what());
    }
}

}  // namespace cdrpreview

