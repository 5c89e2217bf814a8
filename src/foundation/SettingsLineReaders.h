#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Line readers of the text settings files and the block-header reader of the binary settings files.
//
// Every text reader reads exactly one line of at most 1023 characters from a stream positioned at
// the start of a line (a longer line is consumed in pieces by later calls) and parses it in the C
// locale, whatever the process locale. Lines may end in LF or CR LF. "%c" in a format is one
// separator character of any kind. At the end of the file every reader gives 0 (false, an empty
// text); see each function for what a line that does not parse leaves behind.
namespace kst {

inline constexpr int kSettingsLineMax = 1023;

// Reads one line (at most maxChars characters, newline included) into line. False at end of file.
bool ReadSettingsLine(std::FILE* file, std::string& line, int maxChars = kSettingsLineMax);

// "%f%c%f". End of file: both 0. A field that does not parse keeps its previous value.
void ReadFloatPair(std::FILE* file, float& a, float& b);
// "%d%c%d". End of file: both 0. A field that does not parse keeps its previous value.
void ReadIntPair(std::FILE* file, int& a, int& b);
// "%d%c%d%c%d", each number stored as its low 8 bits; a field that does not parse gives 0.
void ReadByteTriple(std::FILE* file, uint8_t& r, uint8_t& g, uint8_t& b);
// "%d%c%d%c%d%c%d". End of file: all 0. A field that does not parse keeps its previous value.
void ReadIntQuad(std::FILE* file, int& a, int& b, int& c, int& d);
// "%d", true when the number is above 0.
bool ReadBool(std::FILE* file);
int ReadInt(std::FILE* file);
float ReadFloat(std::FILE* file);
double ReadDouble(std::FILE* file);
// "%s": the first word of the line. End of file: empty. A line without a word keeps out unchanged.
void ReadString(std::FILE* file, std::string& out);
// The characters before the first '/' or TAB, without a trailing CR or LF. End of file: empty.
void ReadText(std::FILE* file, std::string& out);
// rows x columns numbers separated by TABs on one line; field k lands at out[k]. At most
// rows x columns fields and at most out.size() are stored; missing fields keep their values.
// End of file: nothing changed.
void ReadDoubleRow(std::FILE* file, std::span<double> out, int rows, int columns);
// A tag line "%c%c%c%c%hd" (at most 99 characters are read): four characters of any kind, then
// the number. 0 at end of file or when the line holds no number after its first four characters.
int16_t ReadBlockTag(std::FILE* file);
// The same on a line already read.
int16_t ParseBlockTag(const std::string& line);

// Binary settings files: a 4-byte tag (not examined) and a 16-bit little-endian id. 0 when either
// cannot be read; the stream is left after the bytes read.
uint16_t ReadChunkHeader(std::FILE* file);

} // namespace kst
