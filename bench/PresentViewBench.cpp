// The window's presentation of one picture, end to end: the engine's frame step publishes the
// frame with its track and contour layers (what a frame thread does after tracking), the render
// thread blends and presents it, and the video picture widget paints it on the user-interface
// thread (offscreen platform). One iteration is one picture, waited for until it was painted.
//
// The figure is the processor time of the whole process per picture (every thread: the frame
// step, the render thread, the user-interface thread and any Qt worker), since what the goal
// bounds is the machine's share the display takes, wherever it runs. The counters split it by
// thread: frame_ms the publishing step, render_ms the render thread, ui_ms the user-interface
// thread's event handling and paint, other_ms every other thread (Qt's pool among them).
//
// Sizes: the widget at the frame's size (a plain blit), and larger and smaller than the frame
// (scaled in the paint).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "render/DisplayRenderer.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include "views/VideoRenderTarget.h"

namespace {

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds of this process's threads, the render thread's and the main thread's apart
// (from /proc/self/task/*/schedstat, nanoseconds on the processor).
struct ThreadTimes {
    double render = 0.0, main = 0.0, all = 0.0;
};

ThreadTimes ReadThreadTimes()
{
    ThreadTimes t;
    const std::string self = std::to_string(getpid());
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) {
        return t;
    }
    while (dirent* e = readdir(d)) {
        const std::string tid = e->d_name;
        if (tid == "." || tid == "..") {
            continue;
        }
        std::ifstream stat("/proc/self/task/" + tid + "/schedstat");
        std::ifstream comm("/proc/self/task/" + tid + "/comm");
        double ns = 0.0;
        std::string name;
        if (!(stat >> ns)) {
            continue;
        }
        std::getline(comm, name);
        const double s = ns * 1e-9;
        t.all += s;
        if (tid == self) {
            t.main += s;
        } else if (name == "render") {
            t.render += s;
        }
    }
    closedir(d);
    return t;
}

// The session with the demo played once (so the track and contour layers hold what tracking
// drew), its compositor for one view at the frame's size, and the picture widget registered.
struct Scene {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kst-view-bench-" + std::to_string(getpid()));
    std::unique_ptr<kst::MainFrameCore> session;
    std::unique_ptr<kst::VideoRenderTarget> target;
    std::shared_ptr<kst::CViewsD3DWnd> renderer;
    kst::SourceEngine* engine = nullptr;
    std::string error;

    Scene()
    {
        std::filesystem::create_directories(dir);
        setenv("HOME", dir.c_str(), 1);
        const std::string video = (dir / "demo.avi").string();
        if (!kst::WriteSyntheticAvi(kst::SyntheticVideo(kst::DemoScene()), 60, video, error)) {
            return;
        }
        session = std::make_unique<kst::MainFrameCore>();
        if (!session->OpenVideoFiles({video}, error) || !kst::ApplyDemoSetup(*session, error)) {
            return;
        }
        engine = session->Engine(0);
        kst::DisplayGeometry g;
        g.tileWidth = g.frameWidth = engine->GetFrameWidth();
        g.tileHeight = g.frameHeight = engine->GetFrameHeight();
        renderer = session->Display().Ensure(g);
        target = std::make_unique<kst::VideoRenderTarget>(nullptr);
        target->resize(g.frameWidth, g.frameHeight);
        target->show();
        {
            kst::platform::ScopedLock lock(engine->Lock());
            engine->viewVisible = true;
            renderer->SetViewWindow(0, target.get());
            renderer->SetViewEnabled(0, true);
        }
        if (renderer->InitRenderer(0) != 0) {
            error = "the compositor does not start";
            engine = nullptr;
            return;
        }
        renderer->SetViewWindowRect(0, 0, 0, g.frameWidth, g.frameHeight);
        if (!session->Play(true, [](const std::vector<kst::SessionFrameRow>&) {})) {
            error = "the demo does not play";
            engine = nullptr;
        }
    }
    ~Scene()
    {
        if (renderer) {
            kst::platform::ScopedLock lock(engine != nullptr ? engine->Lock() : renderer->MainLock());
            renderer->SetViewWindow(0, nullptr);
        }
        target.reset();
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Counts the widget's paints.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

Scene& TheScene()
{
    static int argc = 1;
    static char name[] = "bench_PresentViewBench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Both outlive main: Qt's own globals go before the destructors of function statics would run.
    // The scene goes at exit, while the application still stands; the application with the process.
    static QApplication* app = new QApplication(argc, argv);
    static Scene* scene = [] {
        auto* s = new Scene;
        std::atexit([] { delete scene; });
        return s;
    }();
    (void)app;
    return *scene;
}

void BM_PresentOnePicture(benchmark::State& state)
{
    Scene& s = TheScene();
    if (s.engine == nullptr) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.target->resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    s.renderer->SetViewWindowRect(0, 0, 0, s.target->width(), s.target->height());
    PaintCounter counter;
    s.target->installEventFilter(&counter);
    QCoreApplication::processEvents();

    auto onePicture = [&](double& frameSeconds) {
        const int before = counter.paints;
        const double start = ThreadSeconds();
        {
            // The tail of a displayed frame step of the selected source.
            kst::platform::ScopedLock lock(s.engine->Lock());
            s.engine->PresentFrame();
        }
        kst::EngineThreads::Instance().SignalRender();
        frameSeconds += ThreadSeconds() - start;
        while (counter.paints == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    double warm = 0.0;
    for (int i = 0; i < 20; ++i) {
        onePicture(warm);
    }

    double frame = 0.0;
    const ThreadTimes t0 = ReadThreadTimes();
    const double p0 = ProcessSeconds();
    for (auto _ : state) {
        onePicture(frame);
    }
    const double p1 = ProcessSeconds();
    const ThreadTimes t1 = ReadThreadTimes();
    s.target->removeEventFilter(&counter);

    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (p1 - p0) * 1e3 / n;
    state.counters["frame_ms"] = frame * 1e3 / n;
    state.counters["render_ms"] = (t1.render - t0.render) * 1e3 / n;
    state.counters["ui_ms"] = ((t1.main - t0.main) - frame) * 1e3 / n;
    state.counters["other_ms"] = ((t1.all - t0.all) - (t1.main - t0.main) - (t1.render - t0.render)) * 1e3 / n;
}
BENCHMARK(BM_PresentOnePicture)
    ->Args({640, 480})
    ->Args({960, 720})
    ->Args({480, 360})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace
