// Starts programs in turn, RUNS times each, and reports how long each took to
// show its window and to wait for input, and its peak working set, each also
// as the median of its runs' ratios to the first program's.
//
//   measure.exe RUNS NAME1 PATH1 CLASS1 NAME2 PATH2 CLASS2 [NAME PATH CLASS ...]

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name, path, window_class;
};

struct Sample {
    double visible_ms = 0;  // process start to its window being visible
    double idle_ms = 0;     // process start to waiting for input
    double peak_kib = 0;    // peak working set
};

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

HWND VisibleWindowOf(const Program& program, DWORD process_id)
{
    HWND window = FindWindowA(program.window_class.c_str(), nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return window != nullptr && owner == process_id && IsWindowVisible(window) ? window : nullptr;
}

bool Measure(const Program& program, Sample& sample)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = '"' + program.path + '"';
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    HWND window = nullptr;
    for (int i = 0; i < 20000 && window == nullptr; ++i) {
        window = VisibleWindowOf(program, process.dwProcessId);
        if (window == nullptr)
            Sleep(0);
    }
    QueryPerformanceCounter(&now);
    sample.visible_ms = Milliseconds(start, now);
    WaitForInputIdle(process.hProcess, 5000);
    QueryPerformanceCounter(&now);
    sample.idle_ms = Milliseconds(start, now);

    Sleep(100);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);
    sample.peak_kib = static_cast<double>(memory.PeakWorkingSetSize) / 1024.0;

    PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return window != nullptr;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 8 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: measure RUNS NAME1 PATH1 CLASS1 NAME2 PATH2 CLASS2 [NAME PATH CLASS ...]\n");
        return 2;
    }
    const auto runs = static_cast<size_t>(std::atoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i < argc; i += 3)
        programs.push_back({argv[i], argv[i + 1], argv[i + 2]});
    const size_t count = programs.size();

    // One unmeasured start each, so that none pays for a cold cache.
    Sample warm_up;
    for (const Program& program : programs)
        if (!Measure(program, warm_up)) {
            std::fprintf(stderr, "%s did not show its window\n", program.name.c_str());
            return 1;
        }

    // In turn, starting one further along each run, so that drifts of the
    // machine fall on all alike.
    std::vector<std::vector<Sample>> samples(count);
    for (size_t run = 0; run < runs; ++run)
        for (size_t k = 0; k < count; ++k) {
            const size_t which = (run + k) % count;
            Sample sample;
            if (!Measure(programs[which], sample)) {
                std::fprintf(stderr, "%s did not show its window\n", programs[which].name.c_str());
                return 1;
            }
            samples[which].push_back(sample);
        }

    double Sample::*const fields[] = {&Sample::visible_ms, &Sample::idle_ms, &Sample::peak_kib};
    const auto median = [&](size_t which, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : samples[which])
            values.push_back(sample.*field);
        return Median(values);
    };
    const auto ratio = [&](size_t which, double Sample::*field) {
        std::vector<double> ratios;
        for (size_t run = 0; run < runs; ++run)
            ratios.push_back(samples[which][run].*field / samples[0][run].*field);
        return Median(ratios);
    };

    std::printf("%zu runs each, in turn; medians, and the median ratio to %s\n\n", runs, programs[0].name.c_str());
    std::printf("%-18s %11s %11s %11s   %s\n", "", "visible, ms", "idle, ms", "peak, KiB", "ratios: visible idle peak");
    for (size_t which = 0; which < count; ++which) {
        std::printf("%-18s", programs[which].name.c_str());
        for (const auto field : fields)
            std::printf(" %11.1f", median(which, field));
        std::printf("  ");
        for (const auto field : fields)
            std::printf(" %7.3f", ratio(which, field));
        std::printf("\n");
    }
    return 0;
}
