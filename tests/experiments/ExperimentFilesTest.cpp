// The experiment's own files: descriptors and versions, session records in each version's layout,
// what loading accepts and refuses, and appending that never leaves half a session behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <sys/resource.h>

#include "ExperimentTestSupport.h"
#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentFiles.h"
#include "foundation/MorvLog.h"

namespace kst {
namespace {

ExperimentVersion V(int ma, int mi, int bu)
{
    ExperimentVersion v;
    v.major = static_cast<uint8_t>(ma);
    v.minor = static_cast<uint8_t>(mi);
    v.build = static_cast<uint16_t>(bu);
    return v;
}

bool Logged(const std::string& code, const std::string& part)
{
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(0, log.GetLastIndex() - 50); i <= log.GetLastIndex(); ++i)
        if (log.GetCode(i) == code && log.GetMessage(i).find(part) != std::string::npos) return true;
    return false;
}

TEST(ExperimentFilesTest, TextsAreHeldToTheirFields)
{
    KST_IntDescr d;
    d.SetName(std::string(45, 'n'));
    EXPECT_EQ(d.GetName().size(), 40u);
    KST_StringDescr t;
    t.SetValue(std::string(35, 'v'));
    EXPECT_EQ(t.GetValue().size(), 30u);
    KST_CommentDescr c;
    c.SetText(std::string(250, 'c'));
    EXPECT_EQ(c.GetText().size(), 200u);
    KST_Overlay o;
    o.SetName(std::string(60, 'o'));
    EXPECT_EQ(o.name.size(), 40u);
    // A 40-character name fills its field without a terminating zero and reads back whole.
    KST_Experiment e;
    e.descriptors.push_back(MakeValueDescriptor(kDescrInt, std::string(40, 'x')));
    const std::vector<uint8_t> b = EncodeExperimentHead(e);
    EXPECT_EQ(b.size(), 34u + 48u);
    EXPECT_EQ(b[30 + 39], 'x');
    KST_Experiment back;
    ByteCursor cur(b);
    std::string error;
    ASSERT_TRUE(ParseExperimentHead(cur, back, error)) << error;
    EXPECT_EQ(back.descriptors[0]->GetName(), std::string(40, 'x'));
}

TEST(ExperimentFilesTest, VersionTests)
{
    struct Case {
        ExperimentVersion v;
        bool atLeast41, atLeast412, atLeast414;
    } cases[] = {
        {V(4, 1, 1), true, false, false}, {V(4, 0, 9), false, false, false}, {V(4, 1, 2), true, true, false},
        {V(4, 2, 0), true, true, true},   {V(5, 0, 0), false, true, true},   {V(4, 1, 4), true, true, true},
    };
    for (const Case& c : cases) {
        KST_Experiment e;
        e.version = c.v;
        EXPECT_EQ(e.IsVersionAtLeast41(), c.atLeast41) << c.v.Text();
        EXPECT_EQ(e.IsVersionAtLeast412(), c.atLeast412) << c.v.Text();
        EXPECT_EQ(e.IsVersionAtLeast414(), c.atLeast414) << c.v.Text();
    }
}

// Recording into an experiment of any version writes the record that version's readers expect.
class SessionLayoutTest : public ::testing::TestWithParam<std::tuple<int, size_t>> {};

TEST_P(SessionLayoutTest, RecordedSessionReadsBackInItsExperimentsLayout)
{
    const auto [build, recordBytes] = GetParam();
    test::TempFolder root("layout");
    test::ExperimentSources sources(1, 64, 48);
    test::WriteExperimentFiles(root.Path().string(), "E", 0);
    // Make it an experiment of version 4.1.build with a text variable.
    KST_Experiment e;
    e.version = V(4, 1, build);
    e.sessionVariableDefs.push_back(MakeValueDescriptor(kDescrText, "Strain"));
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(c));
    test::WriteBytes(root / "E/E.vqxf", EncodeExperimentHead(e));
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    ASSERT_EQ(list.Experiments().size(), 1u);
    list.SetCurExperimentIndex(0);
    auto s = test::MakeSession("2024010100001");
    s->photometrySource = 0;
    s->photometryTrackFile = "p.vqpt";
    auto v = std::make_unique<KST_StringDescr>();
    v->SetName("Strain");
    v->SetValue("C57BL/6");
    s->variables.push_back(std::move(v));
    s->comments[0]->SetText("calm");
    const uint64_t before = test::FileSize(root / "E/E.vqxf");
    ASSERT_TRUE(list.RecordSession(0, *s));
    EXPECT_EQ(test::FileSize(root / "E/E.vqxf"), before + recordBytes + 30 + 200);
    test::WriteTrackFile(root / "E/2024010100001.vqtk", 2, 1.0);
    list.ScanDatabase(root.Path().string());
    const KST_Trial& t = *list.Experiments()[0]->sessions.at(0);
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(t.videoFile, "2024010100001.AVI");
    EXPECT_EQ(t.trackFile, "2024010100001.vqtk");
    EXPECT_EQ(t.dataFile, build >= 1 ? "2024010100001.vqsc" : "");
    EXPECT_EQ(t.dataFile2, build >= 2 ? "2024010100001.vqcb" : "");
    EXPECT_EQ(t.photometrySource, build >= 4 ? 0 : -1);
    ASSERT_EQ(t.variables.size(), 1u);
    EXPECT_EQ(DescriptorValueText(*t.variables[0]), "C57BL/6");
    ASSERT_EQ(t.comments.size(), 1u);
    EXPECT_EQ(t.comments[0]->GetText(), "calm");
    EXPECT_EQ(t.included, 1);
}

// 4.1.0: no data file; 4.1.1: one; 4.1.3: two; 4.1.4: photometry and four names.
INSTANTIATE_TEST_SUITE_P(Versions, SessionLayoutTest,
                         ::testing::Values(std::make_tuple(0, size_t{102}), std::make_tuple(1, size_t{142}),
                                           std::make_tuple(3, size_t{182}), std::make_tuple(4, size_t{266})));

TEST(ExperimentFilesTest, LoadingKeepsOutOfRangeSourcesAndMissingFilesOutOfAnalysis)
{
    test::TempFolder root("load");
    test::ExperimentSources sources(2, 64, 48);
    test::WriteExperimentFiles(root.Path().string(), "E", 0);
    KST_Experiment e;
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(c));
    e.sessionFieldKinds = {kDescrComment};
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(e));
    std::vector<SessionIndexEntry> index;
    struct Row {
        uint16_t source;
        int32_t photometry;
        bool track;
    } rows[] = {{0, 1, true}, {5, -1, true}, {1, 2, true}, {1, -1, false}};
    for (int n = 1; n <= 4; ++n) {
        const Row& r = rows[n - 1];
        auto s = test::MakeSession("s" + std::to_string(n), r.source);
        s->id = n;
        s->photometrySource = r.photometry;
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, e, *s);
        if (r.track) test::WriteTrackFile(root / ("E/" + s->trackFile), 2, 1.0);
    }
    // An index entry whose record carries another id is skipped; one past the end too.
    index.push_back({9, index[0].position});
    index.push_back({10, xf.bytes().size() + 1000});
    test::WriteBytes(root / "E/E.vqxf", xf.bytes());
    test::WriteBytes(root / "E/E.vqif", EncodeSessionIndex(index));
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    const auto& s = list.Experiments().at(0)->sessions;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0]->included, 1);
    EXPECT_EQ(s[0]->photometrySource, 1);
    EXPECT_EQ(s[1]->included, 0); // source 6 of 2
    EXPECT_EQ(s[2]->photometrySource, -1); // a photometry index equal to the source count is none
    EXPECT_EQ(s[3]->included, 0); // its tracking-data file is missing
    EXPECT_TRUE(Logged("C641", "session 10"));
}

// What a scan finds of each session's files decides whether the session counts for analysis: its
// tracking-data file must be a regular file (a link to one is), and a scene or calibration file
// of the master overlay that is there must be readable.
TEST(ExperimentFilesTest, SessionsWhoseFilesAreNotThereOrNotReadableAreKeptOutOfAnalysis)
{
    namespace fs = std::filesystem;
    test::TempFolder root("load");
    test::ExperimentSources sources(1, 64, 48);
    test::WriteExperimentFiles(root.Path().string(), "E", 0);
    const std::string f = root / "E/";
    const bool root_user = ::geteuid() == 0;
    struct Row {
        const char* name;
        std::function<void(const KST_Trial&)> files;
        uint8_t included;
    };
    const Row rows[] = {
        {"plain", [&](const KST_Trial& s) { test::WriteTrackFile(f + s.trackFile, 2, 1.0); }, 1},
        {"no scene yet", [&](const KST_Trial& s) {
             test::WriteTrackFile(f + s.trackFile, 2, 1.0);
             fs::remove(f + "Overlays/0/" + s.dataFile);
         }, 1},
        {"track is a link", [&](const KST_Trial& s) {
             test::WriteTrackFile(f + "elsewhere.vqtk", 2, 1.0);
             fs::create_symlink(f + "elsewhere.vqtk", f + s.trackFile);
         }, 1},
        {"track link leads nowhere", [&](const KST_Trial& s) { fs::create_symlink(f + "gone.vqtk", f + s.trackFile); }, 0},
        {"track is a folder", [&](const KST_Trial& s) { fs::create_directories(f + s.trackFile); }, 0},
        {"track missing", [](const KST_Trial&) {}, 0},
        {"scene unreadable", [&](const KST_Trial& s) {
             test::WriteTrackFile(f + s.trackFile, 2, 1.0);
             fs::permissions(f + "Overlays/0/" + s.dataFile, fs::perms::none);
         }, root_user ? uint8_t{1} : uint8_t{0}}, // reading is never refused to the superuser
        {"calibration unreadable", [&](const KST_Trial& s) {
             test::WriteTrackFile(f + s.trackFile, 2, 1.0);
             fs::permissions(f + "Overlays/0/" + s.dataFile2, fs::perms::none);
         }, root_user ? uint8_t{1} : uint8_t{0}},
    };
    KST_Experiment e;
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(c));
    e.sessionFieldKinds = {kDescrComment};
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(e));
    std::vector<SessionIndexEntry> index;
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        auto s = test::MakeSession("s" + std::to_string(n), 0);
        s->id = n;
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, e, *s);
        test::WriteBytes(f + "Overlays/0/" + s->dataFile, {0, 0, 0, 0});
        test::WriteBytes(f + "Overlays/0/" + s->dataFile2, {0});
        r.files(*s);
    }
    test::WriteBytes(f + "E.vqxf", xf.bytes());
    test::WriteBytes(f + "E.vqif", EncodeSessionIndex(index));
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    ASSERT_EQ(list.Experiments().size(), 1u);
    const auto& loaded = list.Experiments().at(0)->sessions;
    ASSERT_EQ(loaded.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(loaded[i]->included, rows[i].included) << rows[i].name;
}

TEST(ExperimentFilesTest, DamagedFilesAreRefusedWithAReason)
{
    test::TempFolder root("damaged");
    test::ExperimentSources sources(1, 64, 48);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes; // written at offset of the experiment file; empty: cut there
        const char* reason;
    } cases[] = {
        {"Cut", 20, {}, "the header is incomplete"},
        {"Descriptors", 26, {0xff, 0xff, 0xff, 0x7f}, "impossible descriptor count 2147483647"},
        {"Negative", 26, {0xff, 0xff, 0xff, 0xff}, "impossible descriptor count -1"},
        {"Fields", 30, {0x10, 0x27, 0, 0}, "impossible session field count 10000"},
    };
    for (const Case& c : cases) {
        test::WriteExperimentFiles(root.Path().string(), c.name, 0);
        std::vector<uint8_t> b = test::FileBytes(root / (std::string(c.name) + "/" + c.name + ".vqxf"));
        if (c.bytes.empty()) {
            b.resize(c.offset);
        } else {
            // A file without descriptors has its field count at 30.
            std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.offset));
        }
        test::WriteBytes(root / (std::string(c.name) + "/" + c.name + ".vqxf"), b);
    }
    test::WriteExperimentFiles(root.Path().string(), "Index", 0);
    test::WriteBytes(root / "Index/Index.vqif", {0x00, 0x00, 0x00, 0x40, 1, 2, 3});
    test::WriteExperimentFiles(root.Path().string(), "Overlays", 0);
    KST_Overlay a, b;
    a.SetId(0);
    b.SetId(0);
    test::WriteBytes(root / "Overlays/Overlays.vqov", EncodeOverlayList({a, b}));
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    for (const Case& c : cases) {
        EXPECT_FALSE(list.ExperimentExists(c.name)) << c.name;
        EXPECT_TRUE(Logged("C640", std::string("Experiment \"") + c.name + "\" is not listed: " + c.reason)) << c.name;
    }
    EXPECT_FALSE(list.ExperimentExists("Index"));
    EXPECT_TRUE(Logged("C640", "the session index claims 1073741824 sessions"));
    // Two overlays with id 0 would let a deletion take the master overlay's folder: no overlays.
    ASSERT_TRUE(list.ExperimentExists("Overlays"));
    EXPECT_TRUE(list.Experiment(list.FindExperiment("Overlays"))->overlays.empty());
    EXPECT_TRUE(Logged("C643", "the id 0 twice"));
    // A folder that does not exist is an empty database.
    list.ScanDatabase(root / "none");
    EXPECT_TRUE(list.Experiments().empty());
}

// A write that fails part-way leaves the experiment's files as they were.
TEST(ExperimentFilesTest, FailedAppendLeavesTheFilesAsTheyWere)
{
    test::TempFolder root("append");
    test::ExperimentSources sources(1, 64, 48);
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts installed(prompts);
    test::WriteExperimentFiles(root.Path().string(), "E", 0, 2);
    // The index carries bytes behind its entries, so it is the larger file: its append fails under
    // the file size limit below while the experiment file's succeeds.
    std::vector<uint8_t> index = test::FileBytes(root / "E/E.vqif");
    index.resize(4000, 0xee);
    test::WriteBytes(root / "E/E.vqif", index);
    const std::vector<uint8_t> xf = test::FileBytes(root / "E/E.vqxf");
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    list.SetCurExperimentIndex(0);
    auto s = test::MakeSession("new");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 3000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool stored = list.RecordSession(0, *s);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(stored);
    EXPECT_EQ(test::FileBytes(root / "E/E.vqxf"), xf);
    EXPECT_EQ(test::FileBytes(root / "E/E.vqif"), index);
    EXPECT_EQ(list.CurrentExperiment()->sessions.size(), 2u);
    EXPECT_EQ(list.CurrentExperiment()->sessionCounter, 2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C645 ", 0), 0u);
    // Once the disk takes it, the next session gets the number the failed one would have had.
    ASSERT_TRUE(list.RecordSession(0, *s));
    EXPECT_EQ(list.CurrentExperiment()->sessions.back()->id, 3);
}

} // namespace
} // namespace kst
