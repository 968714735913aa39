#include "convert.h"

#include <filesystem>
#include <new>

#include "describe.h"
#include "drawing.h"
#include "input_stream.h"
#include "output_file.h"
#include "row_pipeline.h"

namespace cdrpreview {
namespace {

// Larger previews are refused rather than held or written.
constexpr int64_t kMostPixels = int64_t{1} << 28;

Outcome failure(const Job& job, const Options& o, const std::string& what) {
    Outcome outcome;
    outcome.result = Outcome::Result::Failed;
    outcome.message = job.name + ": " + what;
    if (o.json) outcome.text = failureAsJson(job.name, what);
    return outcome;
}

std::string sizeText(const PreviewDescription& p) {
    return std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels";
}

// Why a preview the reader opened still cannot be written, or empty.
std::string unwritable(const Drawing& drawing) {
    const cdrpicture::Error why = drawing.deliverable();
    if (why.failed()) return why.message;
    const PreviewDescription& p = drawing.description();
    if (int64_t{p.width} * p.height > kMostPixels) return "its preview is too large to convert (" + sizeText(p) + ")";
    return "";
}

std::string outputName(const Job& job) { return job.output == "-" ? "standard output" : job.output; }

std::unique_ptr<OutputFile> openOutput(const Job& job, std::string* error) {
    if (job.output == "-") return OutputFile::standardOutput();
    if (job.makeFolders) {
        std::error_code ignored;  // a folder that cannot be made fails just below
        std::filesystem::create_directories(std::filesystem::path(job.output).parent_path(), ignored);
    }
    return OutputFile::create(job.output, error, job.thumbnail);
}

// Pulls every row through the pipeline; the writer's complaint, or empty.
std::string writeRows(Drawing& drawing, RowPipeline& pipeline, PictureWriter& writer) {
    std::vector<uint8_t> row(static_cast<size_t>(drawing.description().rowBytes));
    while (drawing.nextRow(row.data())) {
        if (!pipeline.push(row.data())) return writer.error();
    }
    return pipeline.finish() ? "" : writer.error();
}

// Rows that stopped short are written blank; the message says where.
Outcome rowsStoppedEarly(const Job& job, const cdrpicture::Error& stop) {
    Outcome outcome;
    outcome.result = Outcome::Result::WrittenInPart;
    outcome.message = job.name + ": " + stop.message + "; they are written to " + outputName(job) +
                      ", the rest left blank";
    return outcome;
}

Outcome writePicture(const Job& job, const Options& o, Drawing& drawing) {
    const PreviewDescription& preview = drawing.description();
    const PictureLayout layout = outputLayout(preview, job.format, o.size);
    std::string error;
    auto output = openOutput(job, &error);
    if (!output) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    auto writer = makeWriter(job.format, output->file(), layout);
    RowPipeline pipeline(drawing, layout, *writer);
    error = writeRows(drawing, pipeline, *writer);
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

}  // namespace

Outcome runJob(const Job& job, const Options& o) {
    if (!job.refusal.empty()) return failure(job, o, job.refusal);
    std::string error;
    const int fd = openInput(job.input, &error);
    if (fd < 0) return failure(job, o, "cannot read it: " + error);
    cdrpicture::Options options;
    options.padMono = o.padMono;
    cdrpicture::Error refusal;
    auto drawing = Drawing::openDescriptor(fd, options, &refusal);
    if (!drawing) return failure(job, o, refusal.message);
    return runOpened(job, o, *drawing);
}

}  // namespace cdrpreview
