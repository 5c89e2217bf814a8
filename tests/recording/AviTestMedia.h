#pragma once
// Helpers of the AVI tests: temporary folders, running the ffmpeg tools with an argument list,
// synthetic frames and small recordings made by our own writer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/AviWriter.h"
#include "support/TempFolder.h"

extern char** environ;

namespace kst::test {

struct ProgramResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

inline ProgramResult RunProgram(const std::vector<std::string>& args) {
    ProgramResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The number of video frames ffprobe decodes from a file (-1 when it cannot read it).
inline int FfprobeFrames(const std::string& avi) {
    const ProgramResult r = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", avi});
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

#ifdef KST_TOOLS_DIR
// The path of one of the program's tools in the build folder.
inline std::string Tool(const std::string& name) { return std::string(KST_TOOLS_DIR) + "/" + name; }
#endif

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A moving pattern in the engine's byte order (blue, green, red), different in every frame.
inline std::vector<uint8_t> MakeBgrFrame(int width, int height, int index) {
    std::vector<uint8_t> f(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &f[(size_t(y) * width + x) * 3];
            p[0] = uint8_t((x + index * 7) & 0xFF);
            p[1] = uint8_t((y * 2 + index * 3) & 0xFF);
            p[2] = uint8_t(((x / 16 + y / 16) % 2) ? 200 : 40);
        }
    return f;
}

// Per-frame data of frame i: every byte depends on the frame and on its place.
inline std::vector<uint8_t> MakeFrameData(size_t size, int index) {
    std::vector<uint8_t> d(size);
    for (size_t k = 0; k < size; ++k) d[k] = uint8_t(index * 31 + k * 7 + 1);
    return d;
}

inline std::vector<uint8_t> MakeBlob(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t k = 0; k < size; ++k) b[k] = uint8_t(seed + k * 13);
    return b;
}

struct RecordingPlan {
    int width = 640;
    int height = 480;
    int frames = 100;
    float fps = 30.0f;
    size_t settingsSize = 64;
    size_t headerSize = 24;
    size_t frameDataSize = 40;
    uint64_t segmentLimit = AviWriter::kSegmentLimit;
    AviCodec codec = AviCodec::Mpeg4;
};

// Writes a recording of the pattern frames; returns false with the writer's message on failure.
inline bool WriteRecording(const std::string& path, const RecordingPlan& plan, std::string* error = nullptr,
                           int* segments = nullptr) {
    AviWriter writer;
    writer.SetSegmentLimit(plan.segmentLimit);
    AviEncoderParams params;
    params.codec = plan.codec;
    params.layout = AviInputLayout::Bgr24;
    params.frameRate = plan.fps;
    params.width = plan.width;
    params.height = plan.height;
    const auto settings = MakeBlob(plan.settingsSize, 1);
    const auto header = MakeBlob(plan.headerSize, 2);
    AviStatus s = writer.Open(path, params, settings, header, plan.frameDataSize);
    for (int i = 0; s && i < plan.frames; ++i)
        s = writer.WriteFrame(MakeBgrFrame(plan.width, plan.height, i), MakeFrameData(plan.frameDataSize, i));
    if (segments) *segments = writer.GetSegmentCount();
    const AviStatus c = writer.Close();
    if (s && !c) s = c;
    if (!s && error) *error = s.message;
    return s.Ok();
}

} // namespace kst::test
