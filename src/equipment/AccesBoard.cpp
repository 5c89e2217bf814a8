/*
 * Keeps the state of one I/O board behind a single lock and passes some of its changes to a
 * driver. From a successful Open until Close, the mode and each change of the request word also go
 * to the driver; outside that span they are only stored. Output words, input words, clock rate and
 * timing stay in memory, set by one caller and read by another.
 */
#include "equipment/AccesBoard.h"

#include "foundation/MorvLog.h"

namespace kst {

AccesBoard::~AccesBoard() {
    Close();
}

// A null driver leaves the board closed, so the open_ tests elsewhere also guard against a null
// driver_.
void AccesBoard::Open(std::shared_ptr<IoBoardDriver> driver, uint32_t baseAddress) {
    platform::ScopedLock guard(lock_);
    driver_ = std::move(driver);
    base_ = baseAddress;
    open_ = driver_ != nullptr;
}

void AccesBoard::Close() {
    platform::ScopedLock guard(lock_);
    // A second call ends here, so the destructor can call Close after an explicit one without
    // repeating the driver calls.
    if (!open_) {
        return;
    }
    driver_->ForgetIRP(0);
    driver_->OutPortB(base_ + kCloseRegister, 0xFF);
    driver_->CloseCard(0);
    open_ = false;
}

bool AccesBoard::IsOpen() const {
    platform::ScopedLock guard(lock_);
    return open_;
}

bool AccesBoard::HasClock() const {
    platform::ScopedLock guard(lock_);
    return clockRate_ > 0.0;
}

double AccesBoard::GetClockRate() const {
    platform::ScopedLock guard(lock_);
    return clockRate_;
}

int AccesBoard::GetFramePeriodUs() const {
    platform::ScopedLock guard(lock_);
    // The product is 0 until both factors are set; 10 and 4000 give 40000.
    return timing_[0] * timing_[1];
}

uint16_t AccesBoard::GetInputWord() const {
    platform::ScopedLock guard(lock_);
    return static_cast<uint16_t>(input_[0] | input_[1]);
}

void AccesBoard::RaiseRequest() {
    platform::ScopedLock guard(lock_);
    // From 0 this gives 1; raising again gives 1 once more, so SetRequestWord writes nothing.
    SetRequestWord(static_cast<uint16_t>((request_ & 0xFF00) | 1));
}

void AccesBoard::ClearRequest() {
    platform::ScopedLock guard(lock_);
    SetRequestWord(0);
}

// Every source raises and clears the one word: the board is told only when it changes.
void AccesBoard::SetRequestWord(uint16_t word) {
    const bool changed = word != request_;
    request_ = word;
    if (open_ && changed) {
        driver_->WriteRequestWord(request_);
    }
}

uint16_t AccesBoard::GetRequestWord() const {
    platform::ScopedLock guard(lock_);
    return request_;
}

void AccesBoard::SetOutputWords(int count, const uint16_t* words) {
    platform::ScopedLock guard(lock_);
    if (count < 0 || words == nullptr) {
        count = 0;
    }
    // With 70 words, the first 64 are kept and the cut is logged.
    if (count > kMaxOutputWords) {
        KST_LOG(0, "C505", "I/O board: %d coordinate words in a frame, %d kept", count, kMaxOutputWords);
        count = kMaxOutputWords;
    }
    position_ = 0;
    count_ = count;
    for (int i = 0; i < count; ++i) {
        words_[i] = words[i];
    }
    position_ = 0;
}

std::vector<uint16_t> AccesBoard::GetOutputWords() const {
    platform::ScopedLock guard(lock_);
    return std::vector<uint16_t>(words_, words_ + count_);
}

void AccesBoard::SetMode(int mode) {
    platform::ScopedLock guard(lock_);
    mode_ = mode;
    if (open_) {
        // Bit 1 alone picks the register value: mode 3 writes 2, mode 4 writes 1, while mode_
        // keeps the full number.
        driver_->OutPortB(base_ + kModeRegister, (mode & 2) != 0 ? 2 : 1);
    }
}

int AccesBoard::GetMode() const {
    platform::ScopedLock guard(lock_);
    return mode_;
}

void AccesBoard::SetInputWords(uint16_t first, uint16_t second) {
    platform::ScopedLock guard(lock_);
    input_[0] = first;
    input_[1] = second;
}

void AccesBoard::SetClockRate(double rate) {
    platform::ScopedLock guard(lock_);
    clockRate_ = rate;
}

void AccesBoard::SetTiming(int a, int b) {
    platform::ScopedLock guard(lock_);
    timing_[0] = a;
    timing_[1] = b;
}

} // namespace kst
