/*
 * Provides a synthetic scene, a zone text, a writer that turns rendered frames into a video file
 * through a child ffmpeg, and a setup routine that applies tracker, zone and event to each source
 * of a session. The writer pipes raw frames to the child and returns only after it has exited.
 */
#include "shell/DemoMaterial.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "engine/SourceEngine.h"
#include "shell/MainFrameCore.h"

extern char** environ;

namespace kst {

SynthScene DemoScene()
{
    SynthScene s = SyntheticVideo::DarkDiscScene(640, 480);
    s.frameRate = 25.0;
    // Exactly one object, whatever the base scene holds, so index 0 below is valid.
    s.objects.resize(1);
    s.objects[0].x0 = 42.0f;
    s.objects[0].y0 = 240.0f;
    s.objects[0].vx = 4.0f;
    s.objects[0].vy = 0.0f;
    return s;
}

std::string DemoZoneDescription() { return "rect 320 240 80 100\n"; }

bool WriteSyntheticAvi(const SyntheticVideo& video, int frames, const std::string& path, std::string& error)
{
    const SynthScene& s = video.Scene();
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const std::string rate = std::to_string(s.frameRate);
    // Raw video has no header, so pixel format, size and rate must stand before -i to describe the
    // input. At 640x480 ffmpeg takes 640 * 480 * 4 = 1,228,800 bytes as one frame.
    std::vector<std::string> args = {"ffmpeg", "-v",       "error",   "-y",    "-f",   "rawvideo", "-pix_fmt",
                                     "bgra",   "-s",       size,      "-r",    rate,   "-i",       "-",
                                     "-c:v",   "mpeg4",    "-q:v",    "3",     "-g",   "25",       path};
    // These pointers refer into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // If the child kept a copy of the write end, it would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, a write after ffmpeg has gone fails with EPIPE.
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        // posix_spawnp returns the error number itself, so errno is not consulted.
        error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    // A failing ffmpeg closes its end; the write then fails instead of ending this process.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    bool written = true;
    std::vector<uint8_t> pixels;
    for (int n = 0; n < frames && written; ++n) {
        pixels = video.Render(n);
        size_t done = 0;
        while (done < pixels.size()) {
            const ssize_t w = write(fds[1], pixels.data() + done, pixels.size() - done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                written = false;
                break;
            }
            done += static_cast<size_t>(w);
        }
    }
    // Must come before waitpid: ffmpeg finishes the file only at the end of input, and waiting
    // first would hang both processes.
    close(fds[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    // Reached after a failed write too, so the child is reaped either way.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg could not write " + path;
        return false;
    }
    return true;
}

bool ApplyDemoSetup(MainFrameCore& session, std::string& error)
{
    for (int i = 0; i < session.SourceCount(); ++i) {
        session.UseObjectContourTracker(i);
        // As every settings file loads: the tracking-data file is written beside each recording.
        if (SourceEngine* e = session.Engine(i)) {
            // Held for this one setting and released before the session's methods are called.
            platform::ScopedLock g(e->Lock());
            e->SetOutputDvt(true);
        }
        // The zone comes first because the event below needs its index. A failure returns at once,
        // and sources already handled keep their setup.
        const int zone = session.AddStaticZone(i, kDemoZoneName, DemoZoneDescription(), error);
        if (zone < 0) {
            return false;
        }
        // A level (not a pulse), so the line shows every entry and exit; every frame in the zone counts.
        const int event = session.AddInZoneEvent(i, kDemoEventName, zone, kDemoLine, 1, 1);
        if (event < 0) {
            error = "the in-zone event cannot be added";
            return false;
        }
        // A stored tolerance of 0 loads as one degree: the demo's event has it from the start, so
        // that its settings file reads back as it was written.
        if (SourceEngine* e = session.Engine(i)) {
            platform::ScopedLock g(e->Lock());
            // The numerator is pi rounded to single precision, so the result differs slightly from
            // one computed with a double pi.
            e->SetEventAngleTolerance(event, 3.1415927410125732 / 180.0);
        }
    }
    return true;
}

} // namespace kst
