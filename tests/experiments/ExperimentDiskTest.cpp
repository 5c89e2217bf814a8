// Creating, deleting, renaming and editing experiments on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ExperimentTestSupport.h"
#include "experiments/ExperimentDisk.h"
#include "settings/SettingsBinaryFile.h"
#include "experiments/ExperimentFiles.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Runs creation, deletion, renaming and editing of experiments against real files in a temporary
// root, then compares folders, bytes and the in-memory list. The fixture scans the empty root
// first, so the first experiment created gets index 0. Create passes the fixture's basis paths to
// CreateExperiment, with RecordingHost taking the calls to the application and ScriptedUserPrompts
// collecting the messages. Many checks use byte offsets that follow from the two descriptors
// Create adds, so changing those descriptors shifts the expected positions.
class RecordingHost final : public ExperimentCreationHost {
public:
    void CloseVideoFiles() override { ++closed; }
    // Writes a file as well as noting the path, because later steps check that file and use it as
    // the basis of another experiment.
    bool StoreFactorySettings(const std::string& path) override
    {
        stored.push_back(path);
        test::WriteBytes(path, Factory());
        return true;
    }
    // A binary settings file's header and one byte: what a basis overlay is copied as.
    static std::vector<uint8_t> Factory()
    {
        std::vector<uint8_t> bytes(settings_binary::kHeaderText, settings_binary::kHeaderText + settings_binary::kHeaderSize);
        bytes.push_back('f');
        return bytes;
    }
    void SetCurrentSettingsFile(const std::string& path) override { current = path; }
    int closed = 0;
    std::vector<std::string> stored;
    std::string current;
};

class ExperimentDiskTest : public ::testing::Test {
protected:
    void SetUp() override { list.ScanDatabase(root.Path().string()); }
    // Returns the new experiment's index, or -1 when the name is refused. The integer descriptor
    // comes first and the text one second; the offsets in the edit tests rely on that order.
    int Create(const std::string& name, int basis = 0)
    {
        NewExperimentRequest r;
        r.name = name;
        r.basis = basis;
        r.descriptors.push_back(MakeValueDescriptor(kDescrInt, "Age"));
        r.descriptors.push_back(MakeValueDescriptor(kDescrText, "Strain"));
        r.AddDefaultComments("first");
        r.basisSettingsFile = basisSettings;
        r.basisAnalysisFile = basisAnalysis;
        r.basisFolder = root.Path().string();
        r.basisExperiment = basisExperiment;
        return CreateExperiment(list, r, host);
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> v;
        for (const auto& m : prompts.messages) v.push_back(m.text);
        return v;
    }

    test::TempFolder root{"disk"};
    test::ExperimentSources sources{1, 64, 48};
    test::ScriptedUserPrompts prompts;
    // Declared after prompts, which it refers to, so it is destroyed before them.
    test::ScopedPrompts installed{prompts};
    KST_ExperimentList list;
    RecordingHost host;
    // Set by a test before it calls Create with basis 1.
    std::string basisSettings, basisAnalysis, basisExperiment;
};

TEST_F(ExperimentDiskTest, NamesAreOnePlainFolderName)
{
    ASSERT_GE(Create("Taken"), 0);
    // This folder exists on disk only and is not in the list, yet "OTHER" must be refused: the
    // check looks at the disk too and ignores case, even where the file system tells cases apart.
    std::filesystem::create_directories(root / "Other");
    struct Case {
        const char* typed;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"  Good name  ", ""},
        {"   ", "Experiment name cannot be blank"},
        {"Trial.", "Experiment name cannot end with dot symbol"},
        {"..", "Experiment name cannot end with dot symbol"},
        {"../up", "Experiment name cannot contain any of the characters"},
        {"a/b", "Experiment name cannot contain any of the characters"},
        {"..\\foo", "Experiment name cannot contain any of the characters"},
        {"tab\there", "Experiment name cannot contain any of the characters"},
        {"Taken", "Folder with such name already exists"},
        {"OTHER", "Folder with such name already exists"},
        {"0123456789012345678901234567890123456789x", "Experiment name cannot be longer than 40 characters"},
    };
    for (const Case& c : cases) {
        std::string trimmed;
        const std::string refusal = CheckExperimentName(c.typed, list, trimmed);
        // Only the start of the message is compared. An empty expectation would match any refusal
        // this way, which is why accepted names get the exact check below. The last name has 41
        // characters, one over the limit.
        EXPECT_EQ(refusal.substr(0, std::strlen(c.refusal)), c.refusal) << c.typed;
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "") << c.typed;
        }
    }
    // A refused name creates nothing.
    EXPECT_EQ(Create("../Escape"), -1);
    // Looks beside the root, where "../Escape" would have landed.
    EXPECT_FALSE(fs::exists(root.Path().parent_path() / "Escape"));
}

TEST_F(ExperimentDiskTest, CreationFromAnOverlayCopiesItsFiles)
{
    ASSERT_EQ(Create("X"), 0);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.stored, (std::vector<std::string>{root / "X/Overlays/0/X.vqst"}));
    EXPECT_EQ(host.current, root / "X/Overlays/0/X.vqst");
    // 34 bytes of head and session field count, 48 for the integer descriptor, 74 for the text
    // one, 244 for the comment and 44 for an entry without a value: 444 in all.
    EXPECT_EQ(test::FileSize(root / "X/X.vqxf"), 34u + 48 + 74 + 244 + 44);
    // Backgrounds 1 and 3 with no 2 between them: copying must go on past a missing number.
    root.Write("X/Overlays/0/X1.vqbg", "one");
    root.Write("X/Overlays/0/X3.vqbg", "three");
    basisSettings = root / "X/Overlays/0/X.vqst";
    basisAnalysis = root / "X/Overlays/0/X.vqap";
    basisExperiment = "X";
    ASSERT_EQ(Create("Y", 1), 1);
    EXPECT_EQ(list.Experiment(1)->id, 1);
    EXPECT_EQ(test::FileBytes(root / "Y/Overlays/0/Y.vqst"), RecordingHost::Factory());
    EXPECT_EQ(test::FileBytes(root / "Y/Overlays/0/Y.vqap"), test::FileBytes(basisAnalysis));
    EXPECT_EQ(test::FileBytes(root / "Y/Overlays/0/Y.vqes"), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(test::FileBytes(root / "Y/Overlays/0/Y3.vqbg"), (std::vector<uint8_t>{'t', 'h', 'r', 'e', 'e'}));
    EXPECT_TRUE(fs::exists(root / "Y/Overlays/0/Y1.vqbg"));
    EXPECT_FALSE(fs::exists(root / "Y/Overlays/0/Y2.vqbg"));
    // The copied background has no owner write permission. Renaming or deleting it still works on
    // POSIX, as that needs write permission on the folder, not the file.
    EXPECT_EQ(fs::status(root / "Y/Overlays/0/Y3.vqbg").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(host.current, root / "Y/Overlays/0/Y.vqst");
    // The basis settings file is missing: one warning, factory settings, nothing else.
    basisSettings = root / "gone.vqst";
    // Creation still succeeds. basisAnalysis names a file that exists, yet Z gets no .vqap: an
    // overlay missing its settings file is not copied in part.
    ASSERT_EQ(Create("Z", 1), 2);
    // The messages were never cleared, so a count of one also shows that creating X and Y raised
    // none.
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Cannot find all required files in the selected overlay", 0), 0u);
    EXPECT_TRUE(fs::exists(root / "Z/Overlays/0/Z.vqst"));
    EXPECT_FALSE(fs::exists(root / "Z/Overlays/0/Z.vqes"));
    EXPECT_FALSE(fs::exists(root / "Z/Overlays/0/Z.vqap"));
}

TEST_F(ExperimentDiskTest, DeletionNeverFollowsALinkOrLeavesTheRoot)
{
    test::TempFolder outside("outside");
    outside.Write("precious/data.txt", "keep");
    ASSERT_EQ(Create("Doomed"), 0);
    // One link to a folder and one to a file, both leading outside the root. Deletion must remove
    // the links themselves and leave their targets alone.
    ASSERT_EQ(::symlink(outside.Path().string().c_str(), (root / "Doomed/Results/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "precious/data.txt").c_str(), (root / "Doomed/file-link").c_str()), 0);
    EXPECT_FALSE(DeleteFolderTree(outside.Path().string(), root.Path().string()));
    // This path begins with the root's own text but resolves to the root's parent, so comparing
    // prefixes of the unresolved path would let it through. The root itself is refused as well.
    EXPECT_FALSE(DeleteFolderTree(root / "Doomed/../..", root.Path().string()));
    EXPECT_FALSE(DeleteFolderTree(root.Path().string(), root.Path().string()));
    ASSERT_TRUE(DeleteExperiment(list, 0));
    EXPECT_FALSE(fs::exists(root / "Doomed"));
    EXPECT_EQ(test::FileBytes(outside / "precious/data.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(list.Experiments().empty());
}

TEST_F(ExperimentDiskTest, RenameMovesEveryFileAndNeverReplaces)
{
    ASSERT_EQ(Create("Old"), 0);
    KST_Experiment& e = *list.Experiment(0);
    KST_Overlay second;
    // The overlay is added in memory only. Its id 2 names the folder Overlays/2, and ids need not
    // follow on from one another.
    second.SetId(2);
    e.overlays.push_back(second);
    // The video's name does not carry the experiment's name, so it must move with the folder and
    // keep its own name.
    for (const char* f : {"Overlays/2/Old.vqst", "Overlays/2/Old.vqes", "Overlays/2/Old.vqap", "Overlays/0/Old1.vqbg",
                          "Overlays/0/Old9.vqbg", "20240101000001.AVI"})
        root.Write(std::string("Old/") + f, f);
    EXPECT_FALSE(RenameExperiment(list, 0, "   "));
    EXPECT_FALSE(RenameExperiment(list, 0, "New."));
    EXPECT_TRUE(RenameExperiment(list, 0, "Old")); // the same name: nothing to do
    ASSERT_TRUE(RenameExperiment(list, 0, "New"));
    // The reference is still good: renaming changes the experiment in place in the list.
    EXPECT_EQ(e.name, "New");
    EXPECT_FALSE(fs::exists(root / "Old"));
    for (const char* f : {"New.vqxf", "New.vqif", "New.vqov", "Overlays/0/New.vqst", "Overlays/0/New.vqes",
                          "Overlays/0/New.vqap", "Overlays/2/New.vqst", "Overlays/2/New.vqes", "Overlays/2/New.vqap",
                          "Overlays/0/New1.vqbg", "Overlays/0/New9.vqbg", "20240101000001.AVI"})
        EXPECT_TRUE(fs::exists(root / (std::string("New/") + f))) << f;
    // A file of the new name already there: nothing is replaced and every move is undone.
    root.Write("New/Overlays/0/Renamed.vqap", "someone else's");
    // Drops anything the earlier refusals reported, since the whole list is compared below.
    prompts.messages.clear();
    EXPECT_FALSE(RenameExperiment(list, 0, "Renamed"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Cannot rename experiment. Please press ESC to cancel."}));
    EXPECT_EQ(e.name, "New");
    EXPECT_FALSE(fs::exists(root / "Renamed"));
    EXPECT_TRUE(fs::exists(root / "New/Overlays/0/New.vqap"));
    EXPECT_TRUE(fs::exists(root / "New/Overlays/0/New.vqst"));
    // "someone else's" is 14 bytes long, so the file in the way was not overwritten. Finding it
    // under New/ also shows the folder has its former name.
    EXPECT_EQ(test::FileBytes(root / "New/Overlays/0/Renamed.vqap").size(), 14u);
}

TEST_F(ExperimentDiskTest, OlderExperimentRenamesItsFilesThenItsFolder)
{
    test::WriteExperimentFiles(root.Path().string(), "Legacy", 3);
    KST_Experiment head;
    head.version.build = 1;
    // Replaces the head just written, before the scan reads it. Build 1 selects the older layout,
    // whose settings and background files lie directly in the experiment's folder instead of under
    // Overlays.
    test::WriteBytes(root / "Legacy/Legacy.vqxf", EncodeExperimentHead(head));
    root.Write("Legacy/Legacy.vqst", "s");
    root.Write("Legacy/Legacy2.vqbg", "b");
    // Renaming must succeed without an overlay list in this layout.
    std::filesystem::remove(root / "Legacy/Legacy.vqov");
    list.ScanDatabase(root.Path().string());
    ASSERT_EQ(list.Experiments().size(), 1u);
    ASSERT_TRUE(RenameExperiment(list, 0, "Renamed"));
    for (const char* f : {"Renamed.vqxf", "Renamed.vqif", "Renamed.vqst", "Renamed2.vqbg"})
        EXPECT_TRUE(fs::exists(root / (std::string("Renamed/") + f))) << f;
    // Its settings file missing: the files already moved go back.
    std::filesystem::remove(root / "Renamed/Renamed.vqst");
    prompts.messages.clear();
    EXPECT_FALSE(RenameExperiment(list, 0, "Again"));
    // Compared whole, spacing included: this layout's message differs from the newer one's by a
    // space.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Cannot rename experiment.Please press ESC to cancel."}));
    EXPECT_TRUE(fs::exists(root / "Renamed/Renamed.vqxf"));
    EXPECT_TRUE(fs::exists(root / "Renamed/Renamed2.vqbg"));
    EXPECT_FALSE(fs::exists(root / "Again"));
}

TEST_F(ExperimentDiskTest, InPlaceEditsRewriteTheirFieldOnly)
{
    ASSERT_EQ(Create("E"), 0);
    list.SetCurExperimentIndex(0);
    const std::string path = root / "E/E.vqxf";
    const std::vector<uint8_t> before = test::FileBytes(path);
    // 4.1.4 with an integer and a text descriptor: the comment's text at 30 + 48 + 74 + 44.
    ASSERT_TRUE(WriteExperimentComment(list, "Quiet room"));
    std::vector<uint8_t> after = test::FileBytes(path);
    // The text is shorter than its field, so a zero ends it and it can be read as a C string. The
    // offset is 30 + 48 + 74 + 44 = 196.
    EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + 196), "Quiet room");
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 196, before.begin()));
    EXPECT_EQ(list.CurrentExperiment()->comments[0]->GetText(), "Quiet room");
    ASSERT_TRUE(SetDescriptorValue(list, 1, "C57BL/6"));
    after = test::FileBytes(path);
    // The integer record fills 30 to 77. The text record follows, with its value 44 bytes in,
    // after name and kind, at 122.
    EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + 30 + 48 + 44), "C57BL/6");
    ASSERT_TRUE(SetDescriptorValue(list, 0, "12"));
    EXPECT_EQ(ByteView(test::FileBytes(path)).I32(30 + 44), 12);
    // Names: another descriptor's name is refused, the comment's name is not.
    EXPECT_FALSE(RenameDescriptor(list, 0, "Strain"));
    EXPECT_TRUE(RenameDescriptor(list, 0, "Experiment Comment 1"));
    // A record starts with its name, so descriptor 0's name is at 30.
    EXPECT_STREQ(reinterpret_cast<const char*>(test::FileBytes(path).data() + 30), "Experiment Comment 1");
    EXPECT_FALSE(RenameDescriptor(list, 0, ""));
    // A file that cannot be written keeps memory as it was.
    ::chmod((root / "E").c_str(), 0755);
    // With the file gone the write fails for every user, whereas removed permissions would not
    // stop the superuser.
    fs::remove(path);
    prompts.messages.clear();
    EXPECT_FALSE(RenameDescriptor(list, 1, "Line"));
    // Memory takes the new name only once the file has been written, so the two stay in step after
    // a failure.
    EXPECT_EQ(list.CurrentExperiment()->descriptors[1]->GetName(), "Strain");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("C651 ", 0), 0u);
}

TEST_F(ExperimentDiskTest, OlderExperimentEditsWalkTheStoredRecordKinds)
{
    // An older experiment whose records are integer, comment, text: the text value at 366.
    test::WriteExperimentFiles(root.Path().string(), "Old", 0);
    KST_Experiment head;
    head.version = ExperimentVersion{4, 0, 0};
    head.descriptors.push_back(MakeValueDescriptor(kDescrInt, "A"));
    head.descriptors.push_back(MakeValueDescriptor(kDescrText, "B"));
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("C");
    head.comments.push_back(std::move(c));
    // The encoder puts descriptors before comments: integer at 30 to 77, text at 78 to 151,
    // comment at 152 to 395, then the session fields.
    std::vector<uint8_t> b = EncodeExperimentHead(head);
    // Reorder to integer, comment, text as older files may hold them.
    std::vector<uint8_t> reordered(b.begin(), b.begin() + 30);
    reordered.insert(reordered.end(), b.begin() + 30, b.begin() + 78);
    // The 244-byte comment now sits at 78 and pushes the text record to 322, which puts its value
    // at 322 + 44 = 366.
    reordered.insert(reordered.end(), b.begin() + 152, b.begin() + 396);
    reordered.insert(reordered.end(), b.begin() + 78, b.begin() + 152);
    reordered.insert(reordered.end(), b.begin() + 396, b.end());
    test::WriteBytes(root / "Old/Old.vqxf", reordered);
    root.Write("Old/Old.vqst", "s");
    list.ScanDatabase(root.Path().string());
    list.SetCurExperimentIndex(0);
    // Index 1 counts descriptors only, though the text is the third record. The position has to be
    // found by adding up the stored records' sizes; assuming descriptors come first would write
    // into the comment at 122.
    ASSERT_TRUE(SetDescriptorValue(list, 1, "text"));
    EXPECT_STREQ(reinterpret_cast<const char*>(test::FileBytes(root / "Old/Old.vqxf").data() + 366), "text");
    ASSERT_TRUE(WriteExperimentComment(list, "note"));
    EXPECT_STREQ(reinterpret_cast<const char*>(test::FileBytes(root / "Old/Old.vqxf").data() + 30 + 48 + 44), "note");
}

} // namespace
} // namespace kst
