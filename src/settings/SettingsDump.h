#pragma once
#include <string>

// Readable dumps of every settings form, for the kst-settings tool and for tests that check what
// the tool shows. Each returns 0 when the input was read whole, 1 when it is damaged, differs or is
// not of the form asked for (an empty file included), 2 when it cannot be opened (a FIFO, a device
// or a folder is not opened); the text goes to out.
namespace kst::settings_dump {

int DumpTextFile(const std::string& path, std::string& out);
int DumpBinaryFile(const std::string& path, std::string& out);
// The record set of a raw settings blob, or of an AVI file's settings chunk.
int DumpBlob(const std::string& path, std::string& out);
// The per-frame data description and every frame's values of an AVI file; or, for a raw header
// file, the description and (when framePath is not empty) one raw frame's values.
int DumpSideData(const std::string& path, const std::string& framePath, std::string& out);
// Reads a raw settings blob and writes its records back; 0 when the bytes are identical.
int RoundtripBlob(const std::string& path, std::string& out);

} // namespace kst::settings_dump
