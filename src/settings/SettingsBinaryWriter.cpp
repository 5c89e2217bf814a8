/*
 * Writes settings blocks, either one after another into a new file or singly into an existing one.
 * Registered writers build each struct's bytes, and the shared chunk index records where every
 * struct lies so that a later update can find it. An update overwrites a struct of equal size in
 * place, appends a block where that is allowed, and otherwise reports that the whole file must be
 * written. The index is tied to a path after a scan or a successful update and untied after a
 * failed write, and an index that does not describe the file is rebuilt by scanning.
 */
#include "settings/SettingsBinaryWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <initializer_list>
#include <memory>
#include <set>

#include "foundation/MorvLog.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBytes.h"

namespace kst {

namespace {

struct FileCloser {
    // The result of fclose is dropped here. Where it matters, the update code releases the pointer
    // and closes the file itself.
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Both ends of a range belong to it: {10025, 10028} gives four ids. The wider loop counter can
// pass 65535, so a range ending there would still finish.
std::set<uint16_t> Ids(std::initializer_list<std::pair<uint16_t, uint16_t>> ranges) {
    std::set<uint16_t> out;
    for (auto [from, to] : ranges)
        for (unsigned id = from; id <= to; ++id) out.insert(static_cast<uint16_t>(id));
    return out;
}

// Blocks of the whole-file order written by WriteBlock.
const std::set<uint16_t>& WholeFileIds() {
    static const std::set<uint16_t> ids = Ids({{10000, 10001}, {10003, 10004}, {10007, 10012}, {10016, 10016},
                                               {10018, 10018}, {10020, 10022}, {10032, 10034}, {10037, 10037},
                                               {10039, 10041}, {10043, 10043}, {10048, 10048}, {10065, 10065},
                                               {10070, 10073}, {10075, 10075}, {10079, 10079}, {10081, 10081},
                                               {10085, 10085}, {10087, 10087}, {10089, 10089}, {10091, 10097},
                                               {10099, 10099}, {10102, 10102}});
    return ids;
}

// Blocks of items in lists, written one per item.
const std::set<uint16_t>& ListIds() {
    static const std::set<uint16_t> ids = Ids({{10025, 10028}, {10030, 10030}, {10060, 10063}, {10076, 10077},
                                               {10083, 10083}, {10086, 10086}, {10090, 10090}, {10098, 10098},
                                               {10100, 10101}});
    return ids;
}

// The whole-file ids without 10001, plus the list ids without 10060 to 10063. Those left out can
// be replaced where they exist but not added.
const std::set<uint16_t>& AppendIds() {
    static const std::set<uint16_t> ids = [] {
        std::set<uint16_t> s = WholeFileIds();
        s.erase(10001);
        for (uint16_t id : Ids({{10025, 10028}, {10030, 10030}, {10076, 10077}, {10083, 10083}, {10086, 10086},
                                {10090, 10090}, {10098, 10098}, {10100, 10101}}))
            s.insert(id);
        return s;
    }();
    return ids;
}

// Everything that can be appended, plus ids that are replaced only where the file already has
// them. 10055 and 10074 are in neither list that WriteBlock accepts, so an update is their one way
// to be written.
const std::set<uint16_t>& RewriteIds() {
    static const std::set<uint16_t> ids = [] {
        std::set<uint16_t> s = AppendIds();
        for (uint16_t id : Ids({{10001, 10001}, {10055, 10055}, {10060, 10063}, {10074, 10074}})) s.insert(id);
        return s;
    }();
    return ids;
}

// A block that no reader knows stops every later read of the file.
bool ReaderKnows(uint16_t id) {
    // The same test as in ReadBinaryBlockHeader; the two must agree, or a block written here would
    // end the reading there.
    const BinaryBlockInfo* info = FindBinaryBlock(id);
    if (info == nullptr) return false;
    const SettingsRecordInfo* record = info->record != 0 ? FindSettingsRecord(info->record) : nullptr;
    return record == nullptr || !record->binaryWrittenOnly;
}

// Writes, flushes and syncs; false at the first failure.
bool WriteChecked(std::FILE* f, const std::vector<uint8_t>& data) {
    // The order matters: fsync covers what the system already has, so the stream's own buffer must
    // be flushed first.
    return std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
}

// The six bytes before an indexed struct must be that block's header.
bool HeaderBeforeMatches(std::FILE* file, int64_t position, uint16_t id) {
    // Leaves the file position behind the header, so callers must seek before they write.
    if (position < static_cast<int64_t>(settings_binary::kBlockHeaderSize)) return false;
    if (std::fseek(file, static_cast<long>(position - static_cast<int64_t>(settings_binary::kBlockHeaderSize)), SEEK_SET) != 0)
        return false;
    unsigned char h[settings_binary::kBlockHeaderSize];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return false;
    return std::memcmp(h, "KST_", 4) == 0 && h[4] == (id & 0xFF) && h[5] == (id >> 8);
}

} // namespace

const char* BlockUpdateText(BlockUpdate outcome) {
    switch (outcome) {
    case BlockUpdate::Rewritten: return "rewritten in place";
    case BlockUpdate::Appended: return "appended";
    case BlockUpdate::NotWritten: return "not written";
    case BlockUpdate::NeedsWholeFile: return "needs the whole file";
    case BlockUpdate::WriteFailed: return "write failed";
    }
    return "";
}

// False means no usable start: the file does not open, its header text is unknown or its first
// block is not a readable 10000. Damage further on still gives true, with the blocks before it
// indexed and the index marked incomplete, which permits rewriting them but not appending.
bool BuildChunkIndex(const std::string& path, SettingsChunkIndex& index) {
    index.Clear();
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    char header[settings_binary::kHeaderSize + 1] = {};
    if (std::fread(header, 1, settings_binary::kHeaderSize, f.get()) != settings_binary::kHeaderSize ||
        (std::strcmp(header, settings_binary::kHeaderText) != 0 && std::strcmp(header, settings_binary::kOlderHeaderText) != 0))
        return false;
    BinaryBlock block;
    if (ReadBinaryBlock(f.get(), block) != BlockReadStatus::Ok || block.id != 10000) return false;
    index.Add({10000, -1, -1, -1, block.position, static_cast<int64_t>(block.data.size())});
    for (;;) {
        const BlockReadStatus s = ReadBinaryBlock(f.get(), block);
        if (s != BlockReadStatus::Ok) {
            if (s != BlockReadStatus::End)
                KST_LOG(0, "C715", "Settings file %s damaged or of a newer version: %s (id %u); index ends there",
                        path.c_str(), BlockReadStatusText(s), static_cast<unsigned>(block.id));
            index.SetComplete(s == BlockReadStatus::End);
            break;
        }
        index.Add({block.id, block.a, block.b, block.c, block.position, static_cast<int64_t>(block.data.size())});
    }
    index.Sort();
    f.reset();
    index.BindFile(path);
    return true;
}

SettingsBinaryWriter::SettingsBinaryWriter(SettingsChunkIndex& index) : index_(index) {}

bool SettingsBinaryWriter::CanWrite(uint16_t id) {
    return (WholeFileIds().count(id) != 0 || ListIds().count(id) != 0) && ReaderKnows(id);
}
bool SettingsBinaryWriter::CanAppend(uint16_t id) { return AppendIds().count(id) != 0 && ReaderKnows(id); }
bool SettingsBinaryWriter::CanRewrite(uint16_t id) { return RewriteIds().count(id) != 0 && ReaderKnows(id); }

// A null writer or an id missing from the block table is ignored without a message. A second
// writer for an id replaces the first.
void SettingsBinaryWriter::RegisterBlockWriter(uint16_t id, std::shared_ptr<BinaryBlockWriter> writer) {
    if (writer && FindBinaryBlock(id) != nullptr) writers_[id] = std::move(writer);
}

// Gives nothing when no writer is registered for the id. Callers build before they touch the file,
// so in that case it stays as it was.
std::optional<std::vector<uint8_t>> SettingsBinaryWriter::Build(uint16_t id, int32_t a, int32_t b, int32_t c) {
    auto it = writers_.find(id);
    if (it == writers_.end()) return std::nullopt;
    return it->second->BuildStruct(id, a, b, c);
}

// Takes the key from the built bytes and not from the caller's arguments, so an entry added here
// equals the one a scan of the file would make.
void SettingsBinaryWriter::KeyFor(uint16_t id, const std::vector<uint8_t>& data, int32_t& a, int32_t& b, int32_t& c) const {
    int32_t source = -1;
    a = b = c = -1;
    if (const BinaryBlockInfo* info = FindBinaryBlock(id)) KeyOfStruct(*info, ByteView(data), source, a, b, c);
}

bool SettingsBinaryWriter::WriteBlock(std::FILE* file, uint16_t id, int32_t a, int32_t b, int32_t c) {
    if (file == nullptr || !CanWrite(id)) return false;
    const auto data = Build(id, a, b, c);
    if (!data) return false;
    // The file header goes out with block 10000, so that block must be the first one written to a
    // new file.
    if (id == 10000) settings_binary::WriteFileHeader(file);
    settings_binary::WriteBlockHeader(file, id);
    // Behind the block header: for block 10000 in a new file this is 29 + 6 = 35.
    const int64_t position = std::ftell(file);
    std::fwrite(data->data(), 1, data->size(), file);
    std::fflush(file);
    ChunkIndexEntry e{id, -1, -1, -1, position, static_cast<int64_t>(data->size())};
    KeyFor(id, *data, e.a, e.b, e.c);
    index_.Add(e);
    return true;
}

// Ids outside AppendIds are still updated where the file has them; without an existing block the
// answer is NeedsWholeFile.
BlockUpdate SettingsBinaryWriter::UpdateBlock(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c) {
    return UpdateOpen(path, id, a, b, c, CanAppend(id));
}

// The key passed in must be the one the struct itself yields, with -1 for unused parts, because
// the index is searched with it. A key that does not match looks like a missing block and leads to
// an append.
BlockUpdate SettingsBinaryWriter::UpdateOpen(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c,
                                             bool allowAppend) {
    if (!CanRewrite(id)) return BlockUpdate::NotWritten;
    const auto data = Build(id, a, b, c);
    if (!data) return BlockUpdate::NotWritten;
    // Opens an existing file without emptying it and does not create one, so a missing file ends
    // as NotWritten.
    FilePtr f(std::fopen(path.c_str(), "r+b"));
    if (!f) return BlockUpdate::NotWritten;

    if (!index_.DescribesFile(path)) {
        KST_LOG(0, "C704", "Settings block index does not describe %s; scanning the file again", path.c_str());
        if (!BuildChunkIndex(path, index_)) return BlockUpdate::NeedsWholeFile;
    }
    const ChunkIndexEntry* entry = index_.Find(id, a, b, c);
    if (entry != nullptr && !HeaderBeforeMatches(f.get(), entry->position, id)) {
        KST_LOG(0, "C719", "Settings block %u not found at its indexed place in %s; scanning the file again",
                static_cast<unsigned>(id), path.c_str());
        if (!BuildChunkIndex(path, index_)) return BlockUpdate::NeedsWholeFile;
        // The rescan cleared and refilled the index, so the earlier entry pointer must not be used
        // any more. If the header still does not match after this, the update gives up instead of
        // writing at a doubtful place.
        entry = index_.Find(id, a, b, c);
        if (entry != nullptr && !HeaderBeforeMatches(f.get(), entry->position, id)) return BlockUpdate::NeedsWholeFile;
    }
    // Block 10008 stores its factors tenfold since version 420: in a file of version 410 the common
    // block (and with it the version) is rewritten first, so that the bytes written next are read
    // as they are meant.
    if (id == 10008)
        if (const ChunkIndexEntry* common = index_.Find(10000, -1, -1, -1); common != nullptr) {
            // Holds just the version, the first four bytes of the common struct. Version 410 alone
            // leads to the rewrite, and only if the new struct has exactly the stored size. The
            // second seek is needed because the read moved four bytes on, and because a stream
            // must be repositioned between reading and writing.
            unsigned char v[4];
            const auto rebuilt = Build(10000, -1, -1, -1);
            if (std::fseek(f.get(), static_cast<long>(common->position), SEEK_SET) == 0 &&
                std::fread(v, 1, sizeof v, f.get()) == sizeof v && ByteView(v).I32(0) == 410 && rebuilt &&
                static_cast<int64_t>(rebuilt->size()) == common->size &&
                std::fseek(f.get(), static_cast<long>(common->position), SEEK_SET) == 0)
                std::fwrite(rebuilt->data(), 1, rebuilt->size(), f.get());
        }
    // For example, a struct of 20 bytes at offset 35 ends at 55, where the next block's header
    // begins; 24 bytes would run over the first four bytes of that header.
    if (entry != nullptr) {
        // A struct of another size would overwrite the blocks after it.
        if (entry->size != static_cast<int64_t>(data->size())) return BlockUpdate::NeedsWholeFile;
        if (std::fseek(f.get(), static_cast<long>(entry->position), SEEK_SET) != 0) return BlockUpdate::NotWritten;
        bool ok = WriteChecked(f.get(), *data);
        // The close stands before "&& ok" so that it runs even after a failed write. Releasing the
        // pointer first keeps FileCloser from closing the file a second time.
        ok = std::fclose(f.release()) == 0 && ok;
        if (!ok) {
            KST_LOG(0, "C707", "Settings block %u could not be rewritten in %s: %s", static_cast<unsigned>(id),
                    path.c_str(), std::strerror(errno));
            index_.Unbind();
            return BlockUpdate::WriteFailed;
        }
        // Position and size of the entry are unchanged, so the index needs no new entry, only to
        // be tied to the file as it is now.
        index_.BindFile(path);
        return BlockUpdate::Rewritten;
    }
    // Blocks that only replace an older block in place are never added: the whole file carries
    // their setting in its current form.
    if (!allowAppend) return BlockUpdate::NeedsWholeFile;
    // After a damaged block the reader stops: an appended block would never be read.
    if (!index_.IsComplete()) return BlockUpdate::NeedsWholeFile;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return BlockUpdate::NotWritten;
    // Used twice: to place the new index entry, and as the length to cut back to if the write
    // fails.
    const long end = std::ftell(f.get());
    if (end < 0) return BlockUpdate::NotWritten;
    // Header and struct go into one buffer so that a single checked write covers both.
    std::vector<uint8_t> block = {'K', 'S', 'T', '_', static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)};
    block.insert(block.end(), data->begin(), data->end());
    bool ok = WriteChecked(f.get(), block);
    if (!ok) {
        // Saved at once, since the flush, cut and close that follow may change errno before the
        // message is made.
        const int error = errno;
        // A block cut short at the end would be the last thing a reader sees; take it back.
        std::fflush(f.get());
        // The flush comes before the cut; bytes still in the stream's buffer could otherwise be
        // written by fclose behind the shortened end.
        const bool cut = ::ftruncate(fileno(f.get()), end) == 0;
        std::fclose(f.release());
        KST_LOG(0, "C708", "Settings block %u could not be added to %s: %s%s", static_cast<unsigned>(id), path.c_str(),
                std::strerror(error), cut ? "" : "; the file may end in a damaged block");
        index_.Unbind();
        return BlockUpdate::WriteFailed;
    }
    ok = std::fclose(f.release()) == 0;
    // The struct starts six bytes behind the old end: an end of 1000 gives position 1006.
    ChunkIndexEntry e{id, -1, -1, -1, static_cast<int64_t>(end) + 6, static_cast<int64_t>(data->size())};
    KeyFor(id, *data, e.a, e.b, e.c);
    index_.Add(e);
    index_.Sort();
    if (!ok) {
        // The entry has been added by now, but after a failed close it is uncertain what reached
        // the file, so the index is untied from it.
        index_.Unbind();
        return BlockUpdate::WriteFailed;
    }
    index_.BindFile(path);
    return BlockUpdate::Appended;
}

// Updates 10001 only when the file has that block and no 10095. With both present, or neither,
// 10095 is used; it may be appended, while 10001 may not.
BlockUpdate SettingsBinaryWriter::UpdateMpegQualityBlock(const std::string& path) {
    // The index must describe this file before it is asked which block exists. The result is not
    // needed here, because UpdateBlock checks the index again and reports the failure.
    if (!index_.DescribesFile(path)) BuildChunkIndex(path, index_);
    if (index_.Find(10095, -1, -1, -1) == nullptr && index_.Find(10001, -1, -1, -1) != nullptr)
        return UpdateBlock(path, 10001, -1, -1, -1);
    return UpdateBlock(path, 10095, -1, -1, -1);
}

} // namespace kst
