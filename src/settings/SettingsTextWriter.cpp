/*
 * Prints the lines of a text settings file and passes block requests to the writer registered for
 * the record number. A value line is the value, a tab and a comment, and the number printers hold
 * the C locale while printing so that decimals keep their point. SettingsTextWriter keeps no
 * position, so the order of the blocks is up to the caller.
 */
#include "settings/SettingsTextWriter.h"

#include "platform/CLocale.h"
#include "settings/SettingsRecordTable.h"

namespace kst {

namespace settings_text {

void WriteFileHeader(std::FILE* file) {
    std::fputs(kFileHeader, file);
    std::fputc('\n', file);
}

void WriteTagLine(std::FILE* file, int number) {
    const SettingsRecordInfo* info = FindSettingsRecord(number);
    // A number outside the table, or one without a title, still gets its tag line, with nothing
    // after the tab.
    WriteTagLine(file, number, (info != nullptr && info->title != nullptr) ? info->title : "");
}

void WriteTagLine(std::FILE* file, int number, const std::string& title) {
    platform::ScopedCLocale c;
    std::fprintf(file, "KST_%d\t%s\n", number, title.c_str());
}

void WriteInt(std::FILE* file, int value, const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%d\t%s\n", value, comment);
}

void WriteFloat(std::FILE* file, double value, const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%f\t%s\n", value, comment);
}

void WriteFloat2(std::FILE* file, double value, const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%.2f\t%s\n", value, comment);
}

void WriteColour(std::FILE* file, uint8_t r, uint8_t g, uint8_t b, const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%d\t%d\t%d\t%s\n", r, g, b, comment);
}

void WriteWord(std::FILE* file, const std::string& word, const char* comment) {
    // No number is formatted here, so no locale guard is needed.
    std::fprintf(file, "%s\t%s\n", word.c_str(), comment);
}

void WritePoint(std::FILE* file, double x, double y) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%f\t%f\n", x, y);
}

} // namespace settings_text

void SettingsTextWriter::RegisterBlockWriter(int number, std::shared_ptr<TextBlockWriter> writer) {
    // A null writer is ignored and leaves an earlier registration in place.
    if (writer) writers_[number] = std::move(writer);
}

bool SettingsTextWriter::WriteBlock(std::FILE* file, int number, int source) const {
    auto it = writers_.find(number);
    if (it == writers_.end() || file == nullptr) return false;
    it->second->Write(file, number, source);
    std::fflush(file);
    return true;
}

bool SettingsTextWriter::WriteBlock(std::FILE* file, int number, int source, int item, int subItem) const {
    auto it = writers_.find(number);
    if (it == writers_.end() || file == nullptr) return false;
    // A writer that does not override WriteItem ends up in Write, and the item numbers are
    // dropped.
    it->second->WriteItem(file, number, source, item, subItem);
    std::fflush(file);
    return true;
}

} // namespace kst
