#pragma once
#include <string>

namespace kst {

// Why an AVI operation failed. The recorder maps these onto its stop reasons: a full disk stops that
// source's recording with a readable file, an encoder that cannot open is a failed start.
enum class AviError {
    None,
    InvalidArgument, // parameters the writer cannot use (size, rate, blob sizes)
    NotOpen,         // no file is open
    FileCreate,      // the file could not be created
    Encoder,         // the encoder could not be found, opened or fed
    Memory,          // an allocation failed
    DiskFull,        // a write failed for lack of space (ENOSPC, EDQUOT)
    Write,           // any other write, seek or close error
    Limit,           // the file would exceed what the format can index
};

// Result of a writer operation: the error kind, the operating system's errno when one applies, and
// a readable text naming the path and the reason.
struct [[nodiscard]] AviStatus {
    AviError error = AviError::None;
    int osError = 0;
    std::string message;

    bool Ok() const { return error == AviError::None; }
    explicit operator bool() const { return Ok(); }
    static AviStatus Success() { return {}; }
};

} // namespace kst
