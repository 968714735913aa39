#include "convert.h"

#include <filesystem>
#include <new>

#include "describe.h"
#include "drawing.h"
#include "input_stream.h"
#include "output_file.h"
#include "refusal.h"
#include "row_pipeline.h"
#include "run_length_stop.h"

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
std::string unwritable(const PreviewDescription& p) {
    if (p.height < 0) return "its preview stores its rows top row first (negative height), which the reader does not deliver";
    if (p.width <= 0 || p.height == 0) return "its preview has no pixels (" + sizeText(p) + ")";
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
    return OutputFile::create(job.output, error);
}

// Pulls every row through the pipeline; the writer's complaint, or empty.
std::string writeRows(Drawing& drawing, RowPipeline& pipeline, PictureWriter& writer) {
    std::vector<uint8_t> row(static_cast<size_t>(drawing.description().rowBytes));
    while (drawing.nextRow(row.data())) {
        if (!pipeline.push(row.data())) return writer.error();
    }
    return pipeline.finish() ? "" : writer.error();
}

// Why the rows stopped short: the data ran out unless a run-length walk
// finds the picture's own end code (nothing wrong) or a jump.
RunLengthStop whyRowsStopped(cdrhost::Stream& stream, const PreviewDescription& preview) {
    const bool runLength = preview.compression == 1 || preview.compression == 2;
    if (!runLength) return RunLengthStop::DataEnded;
    return whyRunLengthRowsStopped(stream, preview.pixelDataOffset, preview.compression, preview.height);
}

Outcome rowsStoppedEarly(const Job& job, const PreviewDescription& preview, int64_t arrived, RunLengthStop stop) {
    Outcome outcome;
    if (stop == RunLengthStop::EndOfPicture) return outcome;  // the rest is background
    const std::string what = stop == RunLengthStop::Jump
                                 ? "its preview uses a run-length jump (delta code), which the reader does not follow"
                                 : "its preview ends early";
    outcome.result = Outcome::Result::WrittenInPart;
    outcome.message = job.name + ": " + what + ": " + std::to_string(arrived) + " of " +
                      std::to_string(preview.height) + " rows arrived; they are written to " + outputName(job) +
                      ", the rest left blank";
    return outcome;
}

Outcome writePicture(const Job& job, const Options& o, Drawing& drawing, cdrhost::Stream& stream) {
    const PreviewDescription& preview = drawing.description();
    const PictureLayout layout = outputLayout(preview, job.format, o.size);
    std::string error;
    auto output = openOutput(job, &error);
    if (!output) return failure(job, o, "cannot write " + outputName(job) + ": " + error);
    auto writer = makeWriter(job.format, output->file(), layout);
    RowPipeline pipeline(preview, layout, *writer);
    error = writeRows(drawing, pipeline, *writer);
    if (error.empty() && !output->commit(&error) && error.empty()) error = "unknown error";
    if (!error.empty()) return failure(job, o, "cannot write " + outputName(job) + ": " + error);

    const int64_t arrived = drawing.rowsDelivered();
    if (arrived >= preview.height) return Outcome{};
    return rowsStoppedEarly(job, preview, arrived, whyRowsStopped(stream, preview));
}

Outcome runOpened(const Job& job, const Options& o, Drawing& drawing, cdrhost::Stream& stream) {
    const PreviewDescription& preview = drawing.description();
    if (o.info) {
        Outcome outcome;
        outcome.text = o.json ? describeAsJson(job.name, preview) : describeAsText(job.name, preview);
        return outcome;
    }
    const std::string reason = unwritable(preview);
    if (!reason.empty()) return failure(job, o, reason);
    try {
        return writePicture(job, o, drawing, stream);
    } catch (const std::bad_alloc&) {
        return failure(job, o, "not enough memory for its preview (" + sizeText(preview) + ")");
    }
}

}  // namespace

Outcome runJob(const Job& job, const Options& o) {
    if (!job.refusal.empty()) return failure(job, o, job.refusal);
    std::string error;
    auto stream = openInput(job.input, &error);
    if (!stream) return failure(job, o, "cannot read it: " + error);
    auto drawing = Drawing::open(*stream, o.padMono);
    if (!drawing) return failure(job, o, explainRefusal(*stream));
    return runOpened(job, o, *drawing, *stream);
}

}  // namespace cdrpreview
