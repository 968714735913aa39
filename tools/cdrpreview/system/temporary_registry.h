// The temporary files being written, noted where a cleanup on interruption
// (a signal, or Ctrl+C on Windows) finds them: storage fixed before it runs,
// one slot a worker, since a worker writes one picture at a time.
#pragma once

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace cdrpreview {

// Making a temporary file and noting its name, or removing or renaming it
// and forgetting the name, is one step as the cleanup sees it: the cleanup
// waits for a step under way to end and lets no other begin, so a file made
// just before an interruption is never left behind. Where the cleanup runs
// on the interrupted thread (a POSIX signal), the step blocks the signals
// meanwhile, so that it never waits for itself.
class FileStep {
public:
    FileStep();
    ~FileStep();
    FileStep(const FileStep&) = delete;
    FileStep& operator=(const FileStep&) = delete;

private:
#ifndef _WIN32
    sigset_t before_;
#endif
};

// Room for the names of up to writers temporary files at once.
void makeTemporarySlots(int writers);
// Notes a temporary file's name (within a FileStep); its slot, or -1 when
// there is no room or the name is too long.
int noteTemporary(const std::string& name);
// Forgets the name in slot (within a FileStep); -1 is no slot.
void forgetTemporary(int slot);

// For the cleanup: waits for a step under way and lets no other begin, for
// as long as the process lives, then calls remove with each name noted.
void removeNotedTemporaries(void (*remove)(const char* name));

// Steps begin and end here; FileStep adds the signal mask where it needs one.
// Once the cleanup has begun, beginStep does not return.
void beginStep();
void endStep();

}  // namespace cdrpreview
