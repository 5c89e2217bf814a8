#pragma once
#include <cstdint>
#include <string>

// The settings commands of the kst-settings tool that go through the program's loaders and writers
// (a settings file into sources and out again). Each returns the tool's exit status (0 done, 1 the
// input is damaged or the result differs or could not be written, 2 an input cannot be opened) and
// puts what it has to say into out.
namespace kst::settings_commands {

// A settings file of either form written as a binary or a text settings file.
int ToBinary(const std::string& input, const std::string& output, std::string& out);
int ToText(const std::string& input, const std::string& output, std::string& out);
// One block of a binary settings file written again from the sources the file gives (after the
// settings file from, when not empty, was applied to them): in place, appended, or the whole file
// when the block cannot be updated on its own.
int Update(const std::string& binary, uint16_t id, int32_t a, int32_t b, int32_t c, const std::string& from,
           std::string& out);
// A settings file into sources, written in the other form, read back and written again: 0 when
// both forms come out identical the second time (the settings survive the round trip).
int MeaningRoundtrip(const std::string& path, std::string& out);

} // namespace kst::settings_commands
