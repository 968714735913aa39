#include "convert.h"

#include <filesystem>
#include <new>

#include "describe.h"
#include "drawing.h"
#include "input_stream.h"
#include "output_file.h"
#include "platform.h"
#include "row_pipeline.h"
#include "shown_name.h"

namespace cdrpreview {
namespace {

Outcome failure(const Job& job, const Options& o, const std::string& what) {
    Outcome outcome;
    outcome.result = Outcome::Result::Failed;
    outcome.message = shownName(job.name) + ": " + what;
    if (o.json) outcome.text = failureAsJson(job.name, what);
    return outcome;
}

std::string sizeText(const PreviewDescription& p) {
    return std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels";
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

// Pulls every row through the pipeline, the first already taken; the
// writer's complaint, or empty.
std::string writeRows(Drawing& drawing, std::vector<uint8_t>& row, bool first, RowPipeline& pipeline,
                      PictureWriter& writer) {
    for (bool more = first; more; more = drawing.nextRow(row.data())) {
        if (!pipeline.push(row.data())) return writer.error();
    }
    return pipeline.finish() ? "" : writer.error();
}

// Rows that stopped short are written blank; the message says where.
Outcome rowsStoppedEarly(const Job& job, const cdrpicture::Error& stop) {
    Outcome outcome;
    outcome.result = Outcome::Result::WrittenInPart;
    outcome.message = shownName(job.name) + ": " + stop.message + "; they are written to " + outputName(job) +
                      ", the rest left blank";
    return outcome;
}

Outcome writePicture(const Job& job, const Options& o, Drawing& drawing) {
    const PreviewDescription& preview = drawing.description();
    const PictureLayout layout = outputLayout(preview, job.format, o.size);
    const std::string refusal = formatRefusal(job.format, layout);
    if (!refusal.empty()) return failure(job, o, refusal);
    // A preview none of whose rows arrive has no picture: nothing is
    // written, whatever size its header claims.
    std::vector<uint8_t> row(static_cast<size_t>(preview.rowBytes));
    const bool first = drawing.nextRow(row.data());
    if (!first) {
        const cdrpicture::Error stop = drawing.rowsOutcome();
        if (stop.status != CDRP_OK) return failure(job, o, stop.message + "; no picture written");
    }
    std::string error;
    auto output = openOutput(job, &error);
    if (!output) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    const WriterOutput target{output->file(), output->seekable(), output->scratchFolder()};
    auto writer = makeWriter(job.format, target, layout);
    RowPipeline pipeline(drawing, layout, *writer);
    error = writeRows(drawing, row, first, pipeline, *writer);
    if (!error.empty()) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    const cdrpicture::Error stop = drawing.rowsOutcome();
    // A thumbnail factory may keep whatever is at the output, whatever the
    // exit status: a thumbnail is whole or not written.
    if (job.thumbnail && stop.status != CDRP_OK) return failure(job, o, stop.message + "; no thumbnail written");
    if (!output->commit(&error) && error.empty()) error = "unknown error";
    if (!error.empty()) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    if (stop.status == CDRP_OK) return Outcome{};
    return rowsStoppedEarly(job, stop);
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
        return failure(job, o, "not enough memory for its preview (" + sizeText(preview) + ")");
    }
}

Outcome runJobUnguarded(const Job& job, const Options& o) {
    if (!job.refusal.empty()) return failure(job, o, job.refusal);
    std::string error;
    const int fd = openInput(job.input, &error);
    if (fd < 0) return failure(job, o, "cannot read it: " + error);
    cdrpicture::Options options;
    options.padMono = o.padMono;
    // The tool bounds what it writes itself; the library's pixel limit is
    // for applications that hold the picture.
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

