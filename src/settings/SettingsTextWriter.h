#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace kst {

// Writes one text block (tag line and value lines) of a record number for a source. Registered
// per record number by the owners of the record's fields.
class TextBlockWriter {
public:
    virtual ~TextBlockWriter() = default;
    virtual void Write(std::FILE* file, int number, int source) = 0;
    // A block of one list item (zone -1 or zone and shape; sequence; event ...). Writers of single
    // blocks need not override it.
    virtual void WriteItem(std::FILE* file, int number, int source, int /*item*/, int /*subItem*/) {
        Write(file, number, source);
    }
};

// Value-line and tag-line printers of the text settings file, all in the C locale.
namespace settings_text {

inline constexpr const char* kFileHeader = "//Ombrial Application Settings";
inline constexpr int kFileVersion = 40;

// "//Ombrial Application Settings" and a line end.
void WriteFileHeader(std::FILE* file);
// "KST_%d\t%s\n" with the record's title from the record table (or the given title).
void WriteTagLine(std::FILE* file, int number);
void WriteTagLine(std::FILE* file, int number, const std::string& title);
void WriteInt(std::FILE* file, int value, const char* comment);
void WriteFloat(std::FILE* file, double value, const char* comment);     // "%f"
void WriteFloat2(std::FILE* file, double value, const char* comment);    // "%.2f"
void WriteColour(std::FILE* file, uint8_t r, uint8_t g, uint8_t b, const char* comment);
void WriteWord(std::FILE* file, const std::string& word, const char* comment);
void WritePoint(std::FILE* file, double x, double y);

} // namespace settings_text

// Stateless block writer of the text form: WriteBlock writes the block of a record number through
// the writer registered for it and flushes the file; a number without a writer writes nothing.
class SettingsTextWriter {
public:
    void RegisterBlockWriter(int number, std::shared_ptr<TextBlockWriter> writer);
    bool WriteBlock(std::FILE* file, int number, int source) const;
    bool WriteBlock(std::FILE* file, int number, int source, int item, int subItem) const;

private:
    std::map<int, std::shared_ptr<TextBlockWriter>> writers_;
};

} // namespace kst
