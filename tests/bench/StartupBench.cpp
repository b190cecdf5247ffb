// Start-up benchmarks on the real backends (SDL2 window, OpenGL device, OpenAL sound) in a folder with the
// generated data set: MyEngine::Init from a new application object to the state the main menu starts in, and
// MyEngine::StartLevel(1) after it. Run under a virtual X server:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/tests/StartupBench --benchmark_repetitions=5
// The data set is made once into startup-data below the working folder (or the folder in
// BRUMWICK_STARTUP_DATA). Each run makes and frees a whole application object; the first run of a process also
// pays for loading and starting SDL, OpenGL (with its shader compiler) and OpenAL, as the game does.
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Mission.h"
#include "game/MyEngine.h"
#include "tools/DataBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the data set when its last level file is missing and enters its folder; false when that fails.
bool EnterDataFolder(std::string* error)
{
    static bool entered = false;
    if (entered)
        return true;
    const char* chosen = std::getenv("BRUMWICK_STARTUP_DATA");
    std::string folder = chosen != nullptr && chosen[0] != '\0' ? chosen : "startup-data";
    mkdir(folder.c_str(), 0755);
    if (chdir(folder.c_str()) != 0) {
        *error = "cannot enter " + folder;
        return false;
    }
    struct stat info;
    if (stat("mission05.lvl", &info) != 0) {
        const DataBuildReport report = DataBuilder::Build(".");
        if (!report.Failed.empty()) {
            *error = "the data set could not be made: " + report.Failed.front();
            return false;
        }
    }
    // Message boxes would wait for a click that never comes.
    setenv("BRUMWICK_MESSAGE_BOXES", "stderr", 1);
    entered = true;
    return true;
}

// Every run starts as a first run: no settings (800 x 600 window) and a new log.
void ForgetLastRun()
{
    std::remove("settings.cfg");
    LogRestart();
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Frees a started mission the way the campaign loop does at its end.
void EndMission(MyEngine* app)
{
    if (app->Mission != nullptr) {
        app->Mission->End();
        delete app->Mission;
        app->Mission = nullptr;
    }
    if (app->World != nullptr) {
        app->World->Release();
        delete app->World;
        app->World = nullptr;
    }
    app->CurrentLevel = nullptr;
    app->Terrain = nullptr;
}

void StartupInit(benchmark::State& state)
{
    std::string error;
    if (!EnterDataFolder(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        ForgetLastRun();
        MyEngine* app = new MyEngine();
        const auto start = std::chrono::steady_clock::now();
        const bool started = app->Init();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        delete app;
        if (!started) {
            std::rename("log.txt", "log-failed-init.txt");
            state.SkipWithError("MyEngine::Init failed (no display or no OpenGL; see log-failed-init.txt)");
            return;
        }
    }
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(StartupInit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void StartupStartLevel1(benchmark::State& state)
{
    std::string error;
    if (!EnterDataFolder(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        ForgetLastRun();
        MyEngine* app = new MyEngine();
        if (!app->Init()) {
            delete app;
            std::rename("log.txt", "log-failed-init.txt");
            state.SkipWithError("MyEngine::Init failed (no display or no OpenGL; see log-failed-init.txt)");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        app->StartLevel(1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        EndMission(app);
        delete app;
    }
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(StartupStartLevel1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
