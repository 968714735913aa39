// What the probes the Windows applications' leg runs under wine share: COM
// references, text, files, and the loop over a file of jobs, one a line,
// fields separated by tabs, each answered by one line
// "IN<TAB>LABEL<TAB>RESULT" on standard output.
#ifndef CDRWIC_PROBE_COMMON_H
#define CDRWIC_PROBE_COMMON_H

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace probe {

template <typename T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    T** put() { return &p; }
    void** putVoid() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
};

inline std::string narrow(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

inline std::wstring widen(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

inline std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// "hr 0xXXXXXXXX STEP": a call that failed.
inline std::string failed(HRESULT hr, const char* step) { return "hr " + hex(hr) + " " + step; }

inline bool readAll(const std::wstring& path, std::vector<BYTE>* bytes) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) return false;
    BYTE chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    std::fclose(in);
    return true;
}

// A PPM picture (top row first, red-green-blue).
inline bool writePpm(const std::wstring& path, UINT width, UINT height, const std::vector<BYTE>& rgb) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written;
}

inline std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

// Runs the jobs in the file argv[1] in a single-threaded apartment (as
// Explorer's and most programs' threads): run(job) gives the result, or
// false for a job it does not know. The label is the job's first field and,
// for "thumb", its size.
template <typename Run>
int runJobs(const char* name, int argc, wchar_t** argv, Run run) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s JOBS\n", name);
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    FILE* jobs = _wfopen(argv[1], L"rb");
    if (!jobs) {
        std::fprintf(stderr, "%s: cannot open %s\n", name, narrow(argv[1]).c_str());
        return 1;
    }
    int status = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, jobs)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> job = fields(line);
        std::string result;
        if (job.size() < 2 || !run(job, &result)) {
            std::fprintf(stderr, "%s: unknown job: %s\n", name, line.c_str());
            status = 2;
            break;
        }
        const std::string label = job[0] == "thumb" && job.size() > 3 ? job[0] + " " + job[3] : job[0];
        std::printf("%s\t%s\t%s\n", job[1].c_str(), label.c_str(), result.c_str());
        std::fflush(stdout);
    }
    std::fclose(jobs);
    CoUninitialize();
    return status;
}

}  // namespace probe

#endif
