// Starts two programs in turn, RUNS times each, and reports how long each
// took to show its window and to wait for input, and its peak working set.
//
//   measure.exe RUNS NAME1 PATH1 CLASS1 NAME2 PATH2 CLASS2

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
    if (argc != 8) {
        std::fprintf(stderr, "usage: measure RUNS NAME1 PATH1 CLASS1 NAME2 PATH2 CLASS2\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const Program programs[2] = {{argv[2], argv[3], argv[4]}, {argv[5], argv[6], argv[7]}};

    // One unmeasured start each, so that neither pays for a cold cache.
    Sample warm_up;
    for (const Program& program : programs)
        if (!Measure(program, warm_up)) {
            std::fprintf(stderr, "%s did not show its window\n", program.name.c_str());
            return 1;
        }

    // Alternating, so that drifts of the machine fall on both alike.
    std::vector<Sample> samples[2];
    for (int run = 0; run < runs; ++run)
        for (int p = 0; p < 2; ++p) {
            const int which = run % 2 ? 1 - p : p;
            Sample sample;
            if (!Measure(programs[which], sample)) {
                std::fprintf(stderr, "%s did not show its window\n", programs[which].name.c_str());
                return 1;
            }
            samples[which].push_back(sample);
        }

    const auto column = [&](int which, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : samples[which])
            values.push_back(sample.*field);
        return values;
    };
    const auto ratio = [&](double Sample::*field) {
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run)
            ratios.push_back(samples[1][run].*field / samples[0][run].*field);
        return Median(ratios);
    };

    std::printf("%d runs each, alternating; medians\n\n", runs);
    std::printf("%-28s %12s %12s %16s\n", "", programs[0].name.c_str(), programs[1].name.c_str(),
                (programs[1].name + " / " + programs[0].name).c_str());
    const struct {
        const char* label;
        double Sample::*field;
    } rows[] = {
        {"start to window visible, ms", &Sample::visible_ms},
        {"start to waiting input, ms", &Sample::idle_ms},
        {"peak working set, KiB", &Sample::peak_kib},
    };
    for (const auto& row : rows)
        std::printf("%-28s %12.1f %12.1f %16.3f\n", row.label, Median(column(0, row.field)),
                    Median(column(1, row.field)), ratio(row.field));
    return 0;
}
