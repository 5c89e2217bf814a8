/*
 * Checks that the averaged centre of gravity selections, the export flags and the LED and marker
 * connection lists survive being stored and read back as text, as binary blocks and as a record
 * set. A Host wires one ConnectionRecords to readers and writers for all three forms and to one
 * engine, and the tests either move data from one Host to a fresh one or feed it hand-made input.
 * ListOf turns a live connection list into plain values for comparison. Reading adds to the lists
 * already in the engine, so a test that expects exact contents starts from a new Host.
 */
#include "settings/records/ConnectionRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "engine/EngineServices.h"
#include "engine/MrkConnect.h"
#include "engine/trackers/TrackerFactory.h"
#include "events/KST_EventGlobal.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsDump.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/MarkerRecords.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

// The engines get their trackers, which hold the LED and marker connection lists.
class WithTrackers {
public:
    // Swaps the global tracker factory for the lifetime of the object and puts the former one back
    // at the end. Two instances may overlap, as in the round-trip test, provided they are
    // destroyed in reverse order of creation, which local variables guarantee.
    WithTrackers() : saved_(Services().trackers) { Services().trackers = &factory_; }
    ~WithTrackers() { Services().trackers = saved_; }

private:
    KstTrackerFactory factory_;
    EngineTrackerFactory* saved_;
};

// Appends an entry, then fills it through its position, count - 1. Green and blue follow from the
// shade, so shade 20 gives the colour 20, 21, 22.
void AddConnection(CMrkConnect& list, int id, const std::string& name, int first, int second, uint8_t shade) {
    list.AddConnection();
    const int p = list.GetCount() - 1;
    list.SetId(p, id);
    list.SetName(p, name);
    list.SetFirstPoint(p, first);
    list.SetSecondPoint(p, second);
    list.SetColor(p, shade, static_cast<uint8_t>(shade + 1), static_cast<uint8_t>(shade + 2));
}

// Snapshot of one list entry. Of the colour only red is kept, which is enough to tell the test
// entries apart.
struct Connections {
    int id;
    std::string name;
    int first, second;
    uint8_t red;
};

// Keeps the list order, so comparing two results also checks the order in which connections were
// added.
std::vector<Connections> ListOf(const CMrkConnect& list) {
    std::vector<Connections> out;
    for (int p = 0; p < list.GetCount(); ++p) {
        uint8_t r = 0, g = 0, b = 0;
        list.GetColor(p, r, g, b);
        out.push_back({list.GetId(p), list.GetName(p), list.GetFirstPoint(p), list.GetSecondPoint(p), r});
    }
    return out;
}

// Lets EXPECT_EQ compare whole vectors of entries.
bool operator==(const Connections& a, const Connections& b) {
    return a.id == b.id && a.name == b.name && a.first == b.first && a.second == b.second && a.red == b.red;
}

// Gives related settings different patterns, so that a mix-up between them shows. LEDs 0 and 2 are
// selected but only LED 1 is exported; markers 1, 5 and 9 are selected while 0, 5 and 10 are
// exported.
void Fill(SourceEngine& e, KST_EventGlobal& options) {
    e.SetSendBodyCGToMMF(true);
    e.SetSendMotionMeasureToMMF(false);
    for (int k = 0; k < 3; ++k) {
        e.SetAvCGLEDSelected(k, k != 1);
        e.SetSendLEDCGToMMF(k, k == 1);
    }
    for (int k = 0; k < 12; ++k) {
        e.SetAvCGMarkerSelected(k, k % 4 == 1);
        e.SetSendMarkerCGToMMF(k, k % 5 == 0);
    }
    // End points count from zero in memory and -1 means none.
    AddConnection(*e.GetLEDConnections(), 4, "nose-tail", 0, 2, 10);
    AddConnection(*e.GetLEDConnections(), 9, "", -1, 1, 20); // empty name, no first end point
    // Point 11 is the last of the twelve markers, the upper edge of the range.
    AddConnection(*e.GetMarkerConnections(), 0, "left ear", 3, 11, 30);
    AddConnection(*e.GetMarkerConnections(), 1, "spine", 0, 0, 40);
    AddConnection(*e.GetMarkerConnections(), 7, std::string(60, 'n'), 5, 6, 50); // cut to 51 in binary form
    options.SetComputeWhenArmed(true);
}

// Member order matters: the factory must be installed before AddEngine runs and must outlive the
// engines, and the readers, writers and records take references to members declared above them.
// Destruction runs the other way round, so the factory is restored last.
struct Host {
    WithTrackers trackers;
    FakeSettingsEnvironment env;
    FakeRecordsHost host{1};
    KST_EventGlobal options;
    ConnectionRecords records{host, options};
    SettingsTextReader textReader{env};
    SettingsTextWriter textWriter;
    // Separate indexes for writing and reading, so an entry found in readIndex can only come from
    // reading a file.
    SettingsChunkIndex writeIndex, readIndex;
    SettingsBinaryReader binaryReader{env, readIndex};
    SettingsBinaryWriter binaryWriter{writeIndex};
    SettingsRecordWriter recordWriter;
    SettingsRecordReader recordReader;
    SourceEngine& engine = host.AddEngine(0, 160, 120);
    TempFolder folder;

    // The same records object serves all three forms. Registering it with the readers and writers
    // is what makes them handle its block numbers.
    Host() {
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
        recordReader.Reset();
    }
    int LEDs() { return engine.GetLEDConnections()->GetCount(); }
    int Markers() { return engine.GetMarkerConnections()->GetCount(); }

    // Writes one block per connection, with the item number as its position in the list, between
    // the flag blocks. The armed flag, block 1075, is left out here and in WriteRecords;
    // WriteBinary includes it.
    std::string WriteText() {
        const std::string path = folder.File("c.txt");
        FilePtr f(std::fopen(path.c_str(), "w"));
        for (int n : {1034, 1032}) textWriter.WriteBlock(f.get(), n, 0);
        for (int p = 0; p < LEDs(); ++p) textWriter.WriteBlock(f.get(), 1063, 0, p, -1);
        textWriter.WriteBlock(f.get(), 1033, 0);
        for (int p = 0; p < Markers(); ++p) textWriter.WriteBlock(f.get(), 1062, 0, p, -1);
        for (int n : {1020, 1021}) textWriter.WriteBlock(f.get(), n, 0);
        // Closes the stream first, so that buffered output is on disk before the file is read back
        // by path.
        f.reset();
        return test::ReadFileBytes(path);
    }
    // Adds to the connection lists without emptying them; the flags are overwritten.
    void ReadText(const std::string& text) {
        FilePtr f = test::MemoryStream(text);
        textReader.ReadAll(f.get());
    }
    // Binary ids are the text numbers plus 9000: 1034 becomes 10034 and 1063 becomes 10063. The
    // armed flag belongs to no single source and is written with source -1.
    std::string WriteBinary() {
        const std::string path = folder.File("c.vqst");
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        for (uint16_t id : {10034, 10032}) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, 0));
        for (int p = 0; p < LEDs(); ++p) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), 10063, 0, p));
        EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), 10033, 0));
        for (int p = 0; p < Markers(); ++p) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), 10062, 0, p));
        for (uint16_t id : {10020, 10021}) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, 0));
        EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), 10075, -1));
        f.reset();
        return test::ReadFileBytes(path);
    }
    // Expects bytes that begin with the file header and skips it, because ReadAll has to start at
    // the first block.
    bool ReadBinary(const std::string& bytes) {
        FilePtr f = test::MemoryStream(bytes);
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        return binaryReader.ReadAll(f.get());
    }
    // Flags go through the registered record writer one number at a time, while a single call on
    // the records object writes a whole connection list for source 0.
    std::string WriteRecords() {
        SettingsMemFile file;
        for (int id : {1034, 1032}) EXPECT_TRUE(recordWriter.WriteRecord(file, id, 0));
        records.WriteLEDConnections(file, 0);
        EXPECT_TRUE(recordWriter.WriteRecord(file, 1033, 0));
        records.WriteMarkerConnections(file, 0);
        for (int id : {1020, 1021}) EXPECT_TRUE(recordWriter.WriteRecord(file, id, 0));
        // Built from the byte range, so zero bytes inside the records are kept.
        return std::string(file.Bytes().begin(), file.Bytes().end());
    }
    // The source is the one the recording was made on. It decides which engine gets the selections
    // and whether the export flags apply at all.
    void ApplyRecords(int source, const SettingsRecordSet& set) {
        records.ApplyBodyExportFlags(recordReader, source, set);
        records.ApplyLEDExportFlags(recordReader, source, set);
        records.ApplyLEDConnections(recordReader, source, set);
        records.ApplyMarkerExportFlags(recordReader, source, set);
        records.ApplyMarkerConnections(recordReader, source, set);
        records.ApplyAvCGLEDSelection(recordReader, source, set);
        records.ApplyAvCGMarkerSelection(recordReader, source, set);
    }
    void ReadRecords(const std::string& bytes) {
        SettingsMemFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        SettingsRecordSet set;
        set.ReadAll(file);
        ApplyRecords(0, set);
    }
};

// Writing again from the second engine must give the same bytes, which also covers values not
// checked one by one. This holds for the forms that shorten names too: the 60-character name is
// cut to 51 on the first write and stays at 51 on the next.
TEST(ConnectionRecords, EveryFormRoundTripsThroughAFreshEngine) {
    struct Form {
        const char* name;
        std::function<std::string(Host&)> write;
        std::function<void(Host&, const std::string&)> read;
        size_t nameLength; // of the long marker connection name
    };
    const Form forms[] = {
        {"text", [](Host& h) { return h.WriteText(); }, [](Host& h, const std::string& s) { h.ReadText(s); }, 60},
        {"binary", [](Host& h) { return h.WriteBinary(); },
         [](Host& h, const std::string& s) { EXPECT_TRUE(h.ReadBinary(s)); }, 51},
        {"record set", [](Host& h) { return h.WriteRecords(); }, [](Host& h, const std::string& s) { h.ReadRecords(s); },
         51},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Host first;
        Fill(first.engine, first.options);
        const std::string written = form.write(first);
        Host second;
        form.read(second, written);
        EXPECT_EQ(written, form.write(second));
        const std::vector<Connections> leds = {{4, "nose-tail", 0, 2, 10}, {9, "", -1, 1, 20}};
        EXPECT_EQ(leds, ListOf(*second.engine.GetLEDConnections()));
        // Stops here on a wrong count, since the next lines access entries by position.
        ASSERT_EQ(3, second.Markers());
        EXPECT_EQ(form.nameLength, second.engine.GetMarkerConnections()->GetName(2).size());
        EXPECT_EQ(11, second.engine.GetMarkerConnections()->GetSecondPoint(0));
        EXPECT_TRUE(second.engine.GetSendBodyCGToMMF());
        EXPECT_TRUE(second.engine.GetSendLEDCGToMMF(1));
        // Marker 10 is exported because 10 % 5 is 0, and marker 9 below is selected because 9 % 4
        // is 1.
        EXPECT_TRUE(second.engine.GetSendMarkerCGToMMF(10));
        EXPECT_FALSE(second.engine.IsAvCGLEDSelected(1));
        EXPECT_TRUE(second.engine.IsAvCGMarkerSelected(9));
    }
}

TEST(ConnectionRecords, TextConnectionBlocksStoreEndPointsPlusOne) {
    Host h;
    Fill(h.engine, h.options);
    const std::string text = h.WriteText();
    // Labels count from one, so 1.2 is the second connection of source 0. Its missing first end
    // point, -1, is stored as 0 and its second, 1, as 2; the id 9 is stored unchanged.
    EXPECT_NE(std::string::npos, text.find("KST_1063\t//LED Connection 1.2\n9\t//LED Connection 1.2 Index\n"
                                           "\t//LED Connection 1.2 name\n0\t//LED Connection 1.2 LED 1\n"
                                           "2\t//LED Connection 1.2 LED 2\n20\t21\t22\t//LED Connection 1.2 color\n"));
    // End points 3 and 11 become 4 and 12.
    EXPECT_NE(std::string::npos, text.find("KST_1062\t//Mrk Connection 1.1\n0\t//Mrk Connection 1.1 Index\n"
                                           "left ear\t//Mrk Connection 1.1 name\n4\t//Mrk Connection 1.1 Mrk 1\n"
                                           "12\t//Mrk Connection 1.1 Mrk 2\n"));
    // The flag count comes before the flags, which lets a reader cope with a count other than its
    // own.
    EXPECT_NE(std::string::npos, text.find("KST_1021\t//Markers for averaged cent. grav.\n12\t//Max num markers\n"
                                           "0\t//marker 1 selected for computation of Averaged CG\n"));
    // Reading the same file into lists that were not emptied doubles them.
    h.ReadText(text);
    // Two LED connections read on top of two give four; three marker connections on top of three
    // give six.
    EXPECT_EQ(4, h.LEDs());
    EXPECT_EQ(6, h.Markers());
}

TEST(ConnectionRecords, TextReadersOfEveryFormAndTheirGuards) {
    // The source is given apart from the text because these blocks do not carry one; the reader
    // applies them to its current source.
    struct Case {
        const char* name;
        int currentSource;
        std::string text;
        std::function<void(Host&)> check;
    };
    // Each text ends with a 1075 block, which must still be read as its own block.
    const Case cases[] = {
        {"1020 with five flags: three apply, two are dropped", 0, "KST_1020\t//a\n5\n0\n1\n0\n1\n1\n",
         [](Host& h) {
             EXPECT_FALSE(h.engine.IsAvCGLEDSelected(0));
             EXPECT_TRUE(h.engine.IsAvCGLEDSelected(1));
             EXPECT_FALSE(h.engine.IsAvCGLEDSelected(2));
         }},
        {"1033 with fourteen flags keeps the next block in step", 0,
         "KST_1033\t//m\n14\n1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n1\n1\n",
         [](Host& h) {
             // Flags 13 and 14 are ones while flag 12 is zero, so writing surplus flags into the
             // last marker would be noticed.
             EXPECT_TRUE(h.engine.GetSendMarkerCGToMMF(0));
             EXPECT_FALSE(h.engine.GetSendMarkerCGToMMF(11));
         }},
        {"1034 of source 1 is dropped", 1, "KST_1034\t//b\n1\n1\n",
         [](Host& h) { EXPECT_FALSE(h.engine.GetSendBodyCGToMMF()); }},
        {"1063 with an empty name and LED 1 = 0", 0, "KST_1063\t//c\n5\n\t//name\n0\n3\n1\t2\t3\n",
         [](Host& h) {
             // Stored end points 0 and 3 come back as -1 and 2.
             const std::vector<Connections> want = {{5, "", -1, 2, 1}};
             EXPECT_EQ(want, ListOf(*h.engine.GetLEDConnections()));
         }},
        {"1063 of an inactive source is dropped", 2, "KST_1063\t//c\n5\nname\n1\n3\n1\t2\t3\n",
         [](Host& h) { EXPECT_EQ(0, h.LEDs()); }},
        {"older LED forms take the default id and name", 0, "KST_1053\t//d\n6\n2\n3\n9\t9\t9\nKST_1050\t//e\n1\n2\n8\t8\t8\n",
         [](Host& h) {
             // Block 1053 carries the id 6. Block 1050 has none, so its connection gets 7, one
             // above the id already in the list.
             const std::vector<Connections> want = {{6, "", 1, 2, 9}, {7, "", 0, 1, 8}};
             EXPECT_EQ(want, ListOf(*h.engine.GetLEDConnections()));
         }},
        {"older marker forms", 0, "KST_1052\t//d\n3\n12\n1\n9\t9\t9\nKST_1049\t//e\n4\n5\n8\t8\t8\n",
         [](Host& h) {
             // The same rule for markers: stored 12 and 1 become 11 and 0, and the connection
             // without an id gets 4 after 3.
             const std::vector<Connections> want = {{3, "", 11, 0, 9}, {4, "", 3, 4, 8}};
             EXPECT_EQ(want, ListOf(*h.engine.GetMarkerConnections()));
         }},
        {"3D forms without a 3D object are read and dropped", 0, "KST_1051\t//f\n1\n1\n2\n0\t0\t0\nKST_1046\t//g\n1\n2\n0\t0\t0\n",
         [](Host& h) { EXPECT_EQ(0, h.LEDs() + h.Markers()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        // Sources 0 and 1 are active and source 2 is not. The 1034 case for source 1 is therefore
        // dropped because of its source number, not for being inactive.
        h.env.activeSources = 2;
        h.textReader.SetCurrentSource(c.currentSource);
        // A handler that consumed a line too few or too many would lose the 1075 block, leaving
        // the armed flag false.
        h.ReadText(c.text + "KST_1075\t//h\n1\n");
        c.check(h);
        EXPECT_TRUE(h.options.GetComputeWhenArmed());
    }
}

// Covers both ways into the 3D object's list: text blocks, which add up in file order, and a
// record set, where one older version is chosen.
TEST(ConnectionRecords, OlderThreeDConnectionsGoToTheThreeDObject) {
    Host h;
    h.host.threeD = std::make_unique<CMrkConnect>();
    h.ReadText("KST_1051\t//f\n4\n1\n3\n1\t1\t1\nKST_1046\t//g\n2\n0\n2\t2\t2\n");
    // The 1046 block has no id and takes 5 after 4; its stored end point 0 becomes -1.
    const std::vector<Connections> want = {{4, "", 0, 2, 1}, {5, "", 1, -1, 2}};
    EXPECT_EQ(want, ListOf(*h.host.threeD));

    // Record set: 1046 records before 1051 ones; neither: the current form is left to its owner.
    SettingsRecordSet set;
    for (int id : {1051, 1046}) {
        auto r = SettingsRecord::MakeFixed(id);
        ByteWriter w;
        // Only 1051 starts with an id. The red value repeats the last two digits of the record
        // number, so the result shows which record was used.
        if (id == 1051) w.I32(8);
        w.I32(2);
        w.I32(3);
        w.U8(id == 1051 ? 51 : 46);
        std::vector<uint8_t> p = w.Take();
        // Pads with zeros to the fixed payload size of the record, which leaves green and blue at
        // zero.
        p.resize(r->Payload().size());
        r->Payload() = p;
        set.AddRecord(std::move(r));
    }
    h.host.threeD = std::make_unique<CMrkConnect>();
    EXPECT_TRUE(h.records.ApplyOlder3DConnections(set));
    // Record sets hold end points counted from zero, so 2 and 3 come back unchanged, unlike in
    // text. In an empty list the default id is 0, and the 1051 record adds nothing.
    const std::vector<Connections> fromSet = {{0, "", 2, 3, 46}};
    EXPECT_EQ(fromSet, ListOf(*h.host.threeD));
    EXPECT_FALSE(h.records.ApplyOlder3DConnections(SettingsRecordSet()));
    // With no 3D object there is nowhere to put the connections, so the result is false although
    // the set has older records.
    h.host.threeD.reset();
    EXPECT_FALSE(h.records.ApplyOlder3DConnections(set));
}

// The flags of the averaged centre of gravity follow the marker count the marker records left.
TEST(ConnectionRecords, BinaryFlagsStopAtTheCountOfTheTrackerRecordReadBefore) {
    Host h;
    MarkerRecords markers(h.host);
    // The marker records share the reader, so the count set by block 10043 is in force when block
    // 10021 arrives.
    markers.Register(h.binaryReader, h.binaryWriter);
    ByteWriter w;
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(settings_binary::kHeaderText), settings_binary::kHeaderSize));
    // A block starts with the four characters KST_ and a 16-bit id; the source and the count
    // follow as 32-bit values.
    auto header = [&](uint16_t id) {
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(id);
    };
    header(10043); // sensitivities of six markers
    w.I32(0);
    w.I32(6);
    w.Zeros(6);
    header(10021);
    w.I32(0);
    w.I32(12);
    for (int k = 0; k < 12; ++k) w.U8(1);
    header(10033); // export flags of source 1: not the program's
    w.I32(1);
    w.I32(12);
    for (int k = 0; k < 12; ++k) w.U8(1);
    const std::vector<uint8_t>& b = w.bytes();
    // Makes source 1 active, so its export flags are dropped for not being those of source 0.
    h.env.activeSources = 2;
    // Cleared beforehand, so a selected marker after reading must come from the file.
    for (int k = 0; k < 12; ++k) h.engine.SetAvCGMarkerSelected(k, false);
    ASSERT_TRUE(h.ReadBinary(std::string(b.begin(), b.end())));
    for (int k = 0; k < 12; ++k) {
        // The block holds twelve set flags, but only markers 0 to 5 take them.
        EXPECT_EQ(k < 6, h.engine.IsAvCGMarkerSelected(k)) << k;
        EXPECT_FALSE(h.engine.GetSendMarkerCGToMMF(k)) << k;
    }
}

TEST(ConnectionRecords, BinaryConnectionIsRewrittenInPlaceUnderItsPosition) {
    Host h;
    Fill(h.engine, h.options);
    const std::string path = h.folder.File("w.vqst");
    {
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        for (int p = 0; p < h.LEDs(); ++p) ASSERT_TRUE(h.binaryWriter.WriteBlock(f.get(), 10063, 0, p));
    }
    const ChunkIndexEntry* before = h.writeIndex.Find(10063, 0, 1, -1);
    ASSERT_NE(nullptr, before);
    // The size is 76 although this connection has an empty name, so the name occupies a field of
    // fixed width. That is why a longer name fits into the same place.
    EXPECT_EQ(76, before->size);
    const int64_t position = before->position;
    // Ties the index filled during writing to the file that UpdateBlock is about to change.
    h.writeIndex.BindFile(path);
    h.engine.GetLEDConnections()->SetName(1, "renamed");
    EXPECT_EQ(BlockUpdate::Rewritten, h.binaryWriter.UpdateBlock(path, 10063, 0, 1, -1));
    const ChunkIndexEntry* after = h.writeIndex.Find(10063, 0, 1, -1);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(position, after->position);
    const std::string bytes = test::ReadFileBytes(path);
    // The name starts 12 bytes into the block data and ends at a zero byte. The connection's
    // position in the list is the 32-bit value at offset 4, checked next.
    EXPECT_EQ("renamed", std::string(bytes.c_str() + position + 12));
    EXPECT_EQ(1, ByteView(std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + position, 8)).I32(4));
}

TEST(ConnectionRecords, RecordSetVersionChoiceAndTheSourceOfTheExportFlags) {
    // Makes a fixed-size record from leading 32-bit values. The rest, including the colour, is
    // zero, hence red 0 in the expected lists.
    auto connection = [](int id, std::initializer_list<int32_t> words) {
        auto r = SettingsRecord::MakeFixed(id);
        ByteWriter w;
        for (int32_t v : words) w.I32(v);
        std::vector<uint8_t> p = w.Take();
        p.resize(r->Payload().size());
        r->Payload() = p;
        return r;
    };
    Host writer;
    Fill(writer.engine, writer.options);
    const std::string bytes = writer.WriteRecords();
    SettingsMemFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    SettingsRecordSet set;
    set.ReadAll(file);
    // The set already holds the current connection records. Adding older ones shows that these
    // win: the lists below contain only the older connections, with both 1053 records applied.
    set.AddRecord(connection(1053, {30, 1, 2}));
    set.AddRecord(connection(1053, {31, 2, 0}));
    set.AddRecord(connection(1049, {4, 5}));

    Host h;
    h.host.AddSource();
    h.host.AddSource();
    h.host.AddEngine(2, 160, 120);
    h.ApplyRecords(0, set);
    const std::vector<Connections> leds = {{30, "", 1, 2, 0}, {31, "", 2, 0, 0}};
    EXPECT_EQ(leds, ListOf(*h.engine.GetLEDConnections()));
    // Record 1049 has no id, so its connection gets 0 in the empty list.
    const std::vector<Connections> marks = {{0, "", 4, 5, 0}};
    EXPECT_EQ(marks, ListOf(*h.engine.GetMarkerConnections()));
    EXPECT_TRUE(h.engine.GetSendBodyCGToMMF());

    // A recording made on source 2 applies its selections there and no export flags anywhere.
    Host other;
    other.host.AddSource();
    other.host.AddSource();
    SourceEngine& e2 = other.host.AddEngine(2, 160, 120);
    // The set has the body export flag on, as the previous Host showed, so the false values below
    // come from the source being 2.
    other.ApplyRecords(2, set);
    EXPECT_FALSE(other.engine.GetSendBodyCGToMMF());
    EXPECT_FALSE(e2.GetSendBodyCGToMMF());
    EXPECT_FALSE(e2.GetSendLEDCGToMMF(1));
    EXPECT_TRUE(e2.IsAvCGMarkerSelected(9));

    // Two records of a number: none applies.
    Host twice;
    SettingsMemFile two;
    for (int k = 0; k < 2; ++k) writer.recordWriter.WriteRecord(two, 1034, 0);
    // Writing left the position at the end; reading has to start from the beginning.
    two.Seek(0);
    SettingsRecordSet doubled;
    doubled.ReadAll(two);
    twice.ApplyRecords(0, doubled);
    EXPECT_FALSE(twice.engine.GetSendBodyCGToMMF());
}

TEST(ConnectionRecords, ArmedFlagSurvivesAWholeBinaryFileAndTheDumpNamesTheBlocks) {
    Host h;
    Fill(h.engine, h.options);
    const std::string path = h.folder.File("whole.vqst");
    {
        // The blocks of this family in the order of a whole file (the common block's owner writes the
        // file header in a real one).
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        // The layout describes a whole file, while this writer knows only the connection records'
        // blocks, so the results are not checked.
        for (const SettingsBlockRequest& r : BinaryFileOrder(test::HostLayout(h.host)))
            h.binaryWriter.WriteBlock(f.get(), static_cast<uint16_t>(r.number), r.source, r.item, r.subItem);
    }
    Host fresh;
    // Establishes that the flag starts out false, so true after reading proves it came from the
    // file.
    ASSERT_FALSE(fresh.options.GetComputeWhenArmed());
    ASSERT_TRUE(fresh.ReadBinary(test::ReadFileBytes(path)));
    EXPECT_TRUE(fresh.options.GetComputeWhenArmed());
    // A block that belongs to the whole file is indexed with -1 for source, item and sub-item.
    EXPECT_NE(nullptr, fresh.readIndex.Find(10075, -1, -1, -1));

    std::string out;
    settings_dump::DumpBinaryFile(path, out);
    for (const char* name : {"record 1034 //MMF data for for whole body tracking", "record 1020 //LED for averaged cent. grav.",
                             "id 10075 (record 1075"})
        EXPECT_NE(std::string::npos, out.find(name)) << name << "\n" << out;
    const std::string textPath = h.folder.File("whole.txt");
    ASSERT_TRUE(WriteWholeTextFile(textPath, TextFileOrder(test::HostLayout(h.host)), h.textWriter));
    // Emptied so that text left from the binary dump cannot satisfy the checks on the text dump.
    out.clear();
    settings_dump::DumpTextFile(textPath, out);
    for (const char* name : {"block 1032 //MMF data for LED tracking", "block 1021 //Markers for averaged cent. grav."})
        EXPECT_NE(std::string::npos, out.find(name)) << name << "\n" << out;
}

} // namespace
} // namespace kst
