/*
 * Writes the bell only when standard error is a terminal, so redirected output gets no control
 * character, and sleeps either way.
 */
#include "platform/Beep.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace kst::platform {

void Beep(uint32_t /*frequencyHz*/, uint32_t durationMs) {
    if (isatty(STDERR_FILENO) == 1) {
        const char bell = '\a';
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bell, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

} // namespace kst::platform
