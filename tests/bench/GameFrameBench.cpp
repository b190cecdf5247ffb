// The game as a player runs it: MyEngine on the real backends (SDL2 window, OpenGL device, OpenAL sound) in a
// folder with the generated data set, timed through its own start-up, StartLevel(1) and frame loop in mission 1.
//
// Run it under a display at 800 x 600, for example:
//     LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/tests/GameFrameBench
// (-noreset: the start-up benchmarks close their last window between runs, which would reset the server)
// scripts/frame-bench runs it beside the peer engine's scene and prints the ratios.
//
// The data set is made once by the data builder into a folder next to this program (made again when the
// program is rebuilt); GAMEFRAME_DATA names another folder holding one. The start-up and StartLevel(1)
// benchmarks make and free a whole application each time, GAMEFRAME_STARTS times (5 when unset), one
// repetition each; each repetition reports the applications started before it in the process
// (earlier_starts) and the heap blocks it left behind (blocks_kept). The first start-up is the cold start of
// the process; StartLevel(1) runs after the start-ups, so its first repetition is the first level load of a
// process that has already started and freed GAMEFRAME_STARTS applications (for a cold one, run it alone:
// --benchmark_filter=BM_StartLevel1, as scripts/frame-bench does). Each frame benchmark runs one pass of
// Engine::FrameLoop per iteration (timing, music, level update, mission step, drawing, present, message pump,
// keys) on one started mission, so the game goes on between them as it would for a player who lets go of the
// controls at the start point. The frame benchmarks run GAMEFRAME_SECONDS seconds each (3 when unset); the
// interleaved one takes the kinds of frame in turn, which is where their ratios are read, and counts each
// kind's heap allocations through operator new (the driver's own are not seen).
#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Mission.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "game/MyEngine.h"
#include "platform/gl/PresentPacer.h"
#include "tools/DataBuilder.h"
#include "world/GameLevel.h"
#include "world/Player.h"
#include "tests/bench/CountedAllocations.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

// Heap allocations through operator new are counted (CountedAllocations), so the frames can report theirs.
// The driver's shader compiler (LLVM, in C++) is counted too when it compiles a new state combination; its C
// allocations are not.

namespace {

namespace fs = std::filesystem;

// Applications started so far in this process, by any benchmark: a start with none before it is the cold start
// of the process.
int startsSoFar = 0;

// The application with a frame budget: its per-frame key handling (the last step of a frame) ends the frame
// loop once the budget is spent.
class TimedEngine : public MyEngine {
public:
    int FramesLeft = 0;

    void Update() override
    {
        MyEngine::Update();
        if (--FramesLeft <= 0)
            QuitFlag = true;
    }

    // Runs the engine's own frame loop for this many frames.
    void RunFrames(int frames)
    {
        FramesLeft = frames;
        QuitFlag = false;
        Run();
    }
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Tells one build of this program from another: data made by another build is made again.
std::string BuildStamp()
{
    struct stat info = {};
    if (stat("/proc/self/exe", &info) != 0)
        return "unknown";
    return std::to_string(static_cast<long long>(info.st_mtime)) + "-" +
           std::to_string(static_cast<long long>(info.st_size));
}

// The generated data set: GAMEFRAME_DATA when set, else "gameframe-data" beside this program, made by the
// data builder when missing or made by another build. Empty with the reason when it cannot be had.
std::string DataFolder(std::string* failure)
{
    const char* given = std::getenv("GAMEFRAME_DATA");
    if (given != nullptr && *given != '\0')
        return fs::absolute(given).string();
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    const std::string data = (error ? fs::current_path() : exe.parent_path()).string() + "/gameframe-data";
    const std::string stamp = BuildStamp();
    if (ReadWhole(data + "/build.stamp") == stamp)
        return data;
    fs::remove_all(data, error);
    fs::create_directories(data, error);
    const fs::path back = fs::current_path();
    fs::current_path(data, error);  // the builder's engine pieces log into the working folder
    const DataBuildReport report = DataBuilder::Build(".");
    fs::current_path(back, error);
    if (!report.Failed.empty()) {
        *failure = "the data builder failed: " + report.Failed.front();
        return "";
    }
    std::ofstream(data + "/build.stamp", std::ios::binary) << stamp;
    return data;
}

// A fresh working folder holding the data set and the player's settings: an 800 x 600 window, English,
// grass and shadows off (the benchmarks switch them as the G and H keys do).
bool EnterGameFolder(std::string* failure)
{
    static bool entered = false;
    static std::string reason;
    if (entered) {
        *failure = reason;
        return reason.empty();
    }
    entered = true;
    const std::string data = DataFolder(&reason);
    if (data.empty()) {
        *failure = reason;
        return false;
    }
    static std::string folder;
    folder = (fs::temp_directory_path() / ("brumwick-gameframe-" + std::to_string(getpid()))).string();
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder holds only links to the data set, the settings and the log: it goes with the program.
    std::atexit([] {
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(folder, ignored);
    });
    fs::current_path(folder, error);
    if (error) {
        reason = "cannot enter " + folder;
        *failure = reason;
        return false;
    }
    for (const char* name : {"TEXTURES", "OBJECTS", "sounds", "mission01.lvl", "mission02.lvl", "mission03.lvl",
                             "mission04.lvl", "mission05.lvl"}) {
        fs::remove(name, error);
        fs::create_symlink(data + "/" + name, name, error);
    }
    // Message boxes would wait for a click that never comes.
    setenv("BRUMWICK_MESSAGE_BOXES", "stderr", 1);
    std::ofstream("settings.cfg", std::ios::binary)
        << "WindowWidth=800;\nWindowHeight=600;\nFullScreen=FALSE;\nLanguage=1;\nDrawGras=FALSE;\nDrawShadow=FALSE;\n";
    return true;
}

bool HaveDisplay(benchmark::State& state)
{
    // The frames are measured as the device gives them, not held to the display's refresh.
    PresentPacer::SetWaitingAllowed(false);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("DISPLAY is unset (run under xvfb-run)");
        return false;
    }
    std::string failure;
    if (!EnterGameFolder(&failure)) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
}

double PeakRssMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ProcessCpuMilliseconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The one started application the frame benchmarks share (SDL video and the GL context live for the
// whole program); null when it could not start.
TimedEngine* SharedApp()
{
    static TimedEngine* app = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        ++startsSoFar;
        app = new TimedEngine();
        if (!app->Init())
            app = nullptr;
    }
    return app;
}

// Mission 1 started as the campaign starts it, run for a few frames so that everything is uploaded and warm.
TimedEngine* MissionApp()
{
    static bool started = false;
    TimedEngine* app = SharedApp();
    if (app != nullptr && !started) {
        started = true;
        app->Player->Mission = 1;
        app->StartLevel(1);
        app->Reset();
        app->InMission = true;
        if (app->MissionLoop != nullptr)
            app->GameMusic = app->MissionLoop->Play(true);
        app->RunFrames(30);
    }
    return app;
}

// How many times each start-up figure is taken: GAMEFRAME_STARTS, 5 when unset. Each is a repetition of its
// own; the first start of a process is the cold start the player sees (SDL, OpenGL with its shader compiler
// and OpenAL loaded and started, the heap's memory touched for the first time), the later ones reuse the
// process.
int StartRepetitions()
{
    const char* starts = std::getenv("GAMEFRAME_STARTS");
    const int value = starts != nullptr ? std::atoi(starts) : 0;
    return value > 0 ? value : 5;
}

// Every start begins with a new log, as a new run of the program does.
void ForgetLastRun()
{
    LogRestart();
}

// A failed Init ends the benchmark; its log is kept beside the others.
void SkipFailedInit(benchmark::State& state)
{
    std::rename("log.txt", "log-failed-init.txt");
    state.SkipWithError("MyEngine::Init failed (no display or no OpenGL; see log-failed-init.txt)");
}

// Start-up of the program to the main menu: a new application and its Init, on a fresh window each time.
void BM_StartUp(benchmark::State& state)
{
    if (!HaveDisplay(state))
        return;
    for (auto _ : state) {
        ForgetLastRun();
        // The counters' own entries are made before the count of blocks begins.
        state.counters["earlier_starts"] = startsSoFar++;
        state.counters["blocks_kept"] = 0.0;
        const long long liveBefore = CountedAllocations::Live();
        TimedEngine* app = new TimedEngine();
        const auto start = std::chrono::steady_clock::now();
        const bool started = app->Init();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        delete app;
        state.counters["blocks_kept"] = static_cast<double>(CountedAllocations::Live() - liveBefore);
        if (!started) {
            SkipFailedInit(state);
            return;
        }
    }
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(StartRepetitions());

// StartLevel(1) on a newly started application: the loading picture, the level file, terrain, chunk textures,
// models, the mission's pools. The mission ends as in the campaign (MyEngine::EndLevel) and the application is
// freed after each. Its first repetition follows the start-up benchmark's in the same process unless it runs
// alone.
void BM_StartLevel1(benchmark::State& state)
{
    if (!HaveDisplay(state))
        return;
    for (auto _ : state) {
        ForgetLastRun();
        // The counters' own entries are made before the count of blocks begins.
        state.counters["earlier_starts"] = startsSoFar++;
        state.counters["blocks_kept"] = 0.0;
        const long long liveBefore = CountedAllocations::Live();
        TimedEngine* app = new TimedEngine();
        if (!app->Init()) {
            delete app;
            SkipFailedInit(state);
            return;
        }
        app->Player->Mission = 1;
        const auto start = std::chrono::steady_clock::now();
        app->StartLevel(1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The mission, its level and its allies objective go as at the end of a mission of the campaign.
        app->EndLevel();
        delete app;
        state.counters["blocks_kept"] = static_cast<double>(CountedAllocations::Live() - liveBefore);
    }
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_StartLevel1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(StartRepetitions());

// One frame of mission 1 with the given switches.
void RunMissionFrames(benchmark::State& state, bool hud, bool grassAndShadows)
{
    if (!HaveDisplay(state))
        return;
    TimedEngine* app = MissionApp();
    if (app == nullptr) {
        state.SkipWithError("MyEngine::Init failed");
        return;
    }
    app->HudVisible = hud;
    app->DrawGras = grassAndShadows;
    app->DrawShadow = grassAndShadows;
    // Each frame's own time too: on a busy machine the median says more than the mean.
    static std::vector<double> times;
    times.clear();
    times.reserve(100000);
    const double cpuStart = ProcessCpuMilliseconds();
    for (auto _ : state) {
        // A player who lets go of the controls may be shot down; he is kept alive so the HUD stays on.
        if (app->Player->Health <= 0.0f)
            app->Player->Health = app->Player->MaxHealth;
        const auto start = std::chrono::steady_clock::now();
        app->RunFrames(1);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    app->HudVisible = true;
    app->DrawGras = false;
    app->DrawShadow = false;
    // The work of every thread of the process (the driver rasterises on threads of its own), per frame.
    state.counters["process_cpu_ms"] = (ProcessCpuMilliseconds() - cpuStart) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p90_ms"] = times[times.size() * 9 / 10];
    }
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}

void BM_Mission1Frame_Hud(benchmark::State& state) { RunMissionFrames(state, true, false); }
void BM_Mission1Frame_NoHud(benchmark::State& state) { RunMissionFrames(state, false, false); }
void BM_Mission1Frame_GrassShadows(benchmark::State& state) { RunMissionFrames(state, true, true); }

// The kinds of frame taken in turn, one frame each, so that all see the same moments of the mission and the
// same load of the machine: the ratios between them come from here. Each iteration is one frame of each kind;
// the counters give each kind's median and mean frame and the processor time of the whole process.
void BM_Mission1Frames_Interleaved(benchmark::State& state)
{
    if (!HaveDisplay(state))
        return;
    TimedEngine* app = MissionApp();
    if (app == nullptr) {
        state.SkipWithError("MyEngine::Init failed");
        return;
    }
    struct Kind {
        const char* name;
        bool hud, grass, shadows;
    };
    // The last two split the grass-and-shadows frame into its two parts.
    static const Kind kinds[] = {{"hud", true, false, false},
                                 {"nohud", false, false, false},
                                 {"grass", true, true, true},
                                 {"grassonly", true, true, false},
                                 {"shadowonly", true, false, true}};
    constexpr int kindCount = sizeof(kinds) / sizeof(kinds[0]);
    static std::vector<double> times[kindCount];
    double cpu[kindCount] = {};
    long long allocated[kindCount] = {};
    for (std::vector<double>& t : times) {
        t.clear();
        t.reserve(100000);
    }
    for (auto _ : state) {
        for (int k = 0; k < kindCount; ++k) {
            if (app->Player->Health <= 0.0f)
                app->Player->Health = app->Player->MaxHealth;
            app->HudVisible = kinds[k].hud;
            app->DrawGras = kinds[k].grass;
            app->DrawShadow = kinds[k].shadows;
            const double cpuStart = ProcessCpuMilliseconds();
            const long long allocatedStart = CountedAllocations::Count();
            const auto start = std::chrono::steady_clock::now();
            app->RunFrames(1);
            times[k].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            allocated[k] += CountedAllocations::Count() - allocatedStart;
            cpu[k] += ProcessCpuMilliseconds() - cpuStart;
        }
    }
    app->HudVisible = true;
    app->DrawGras = false;
    app->DrawShadow = false;
    for (int k = 0; k < kindCount; ++k) {
        std::vector<double>& t = times[k];
        if (t.empty())
            continue;
        double sum = 0.0;
        for (double v : t)
            sum += v;
        std::sort(t.begin(), t.end());
        const std::string name = kinds[k].name;
        state.counters[name + "_median_ms"] = t[t.size() / 2];
        state.counters[name + "_mean_ms"] = sum / static_cast<double>(t.size());
        // The work of every thread of the process (the driver rasterises on threads of its own).
        state.counters[name + "_process_cpu_ms"] = cpu[k] / static_cast<double>(t.size());
        state.counters[name + "_allocs_per_frame"] = static_cast<double>(allocated[k]) / static_cast<double>(t.size());
    }
}
double FrameSeconds()
{
    const char* seconds = std::getenv("GAMEFRAME_SECONDS");
    const double value = seconds != nullptr ? std::atof(seconds) : 0.0;
    return value > 0.0 ? value : 3.0;
}
BENCHMARK(BM_Mission1Frame_Hud)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(FrameSeconds());
BENCHMARK(BM_Mission1Frame_NoHud)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(FrameSeconds());
BENCHMARK(BM_Mission1Frame_GrassShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(FrameSeconds());
BENCHMARK(BM_Mission1Frames_Interleaved)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5 * FrameSeconds());

} // namespace
