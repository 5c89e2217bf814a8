// kst-settings: shows what the settings files, the settings blob of a recording and its per-frame
// data hold, converts settings files between their forms through the program's loaders and writers,
// and updates single blocks of a binary settings file in place.
//
//   kst-settings dump-text FILE          tag lines of a text settings file with their record titles
//   kst-settings dump-bin FILE           offset, id, key and fields of every block of a binary file
//   kst-settings dump-blob FILE          the records of a recording's settings (an AVI file or a raw blob)
//   kst-settings dump-sidedata FILE [FRAME]
//                                        the per-frame data description and each frame's values of an
//                                        AVI file; or a raw description file and one raw frame
//   kst-settings to-binary FILE OUT      a settings file (either form) into sources, written as binary
//   kst-settings to-text FILE OUT        the same, written as a text settings file
//   kst-settings update BINARY ID [A [B [C]]] [--from FILE]
//                                        block ID (key A, B, C; -1 when unused) of a binary settings file
//                                        written again from the sources the file gives, after FILE was
//                                        applied to them: in place, appended, or the whole file
//   kst-settings roundtrip FILE          a settings file through the sources into the other form and
//                                        back: exit 0 when it comes out the same; a raw blob: its records
//                                        written back byte for byte
//
// Exit status: 0 done, 1 damaged, different or not written, 2 cannot open or bad arguments.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "settings/SettingsDump.h"
#include "settings/SettingsFileForm.h"
#include "shell/SettingsCommands.h"
#include "shell/SettingsLoader.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kst-settings dump-text FILE | dump-bin FILE | dump-blob FILE | "
                         "dump-sidedata FILE [FRAME] | to-binary FILE OUT | to-text FILE OUT |\n"
                         "       update BINARY ID [A [B [C]]] [--from FILE] | roundtrip FILE\n");
    return 2;
}

bool IsSettingsFile(const std::string& path)
{
    // Neither form: the blob reader says why.
    return kst::SettingsFormOfFile(path) != kst::SettingsFileForm::Unknown;
}

int Update(const std::vector<std::string>& args, std::string& out)
{
    // update BINARY ID [A [B [C]]] [--from FILE]
    std::string from;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--from" && i + 1 < args.size()) {
            from = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 5) return Usage();
    int id = 0;
    int key[3] = {-1, -1, -1};
    if (!kst::platform::ParseInt(positional[1], id) || id < 10000 || id > 10102) {
        out = "block id " + positional[1] + " is not one of a binary settings file (10000 to 10102)\n";
        return 2;
    }
    for (size_t k = 2; k < positional.size(); ++k) {
        if (!kst::platform::ParseInt(positional[k], key[k - 2])) {
            out = "key " + positional[k] + " is not a number\n";
            return 2;
        }
    }
    return kst::settings_commands::Update(positional[0], static_cast<uint16_t>(id), key[0], key[1], key[2], from, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    namespace d = kst::settings_dump;
    namespace c = kst::settings_commands;
    const std::string cmd = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    std::string out;
    int rc = 2;
    if (cmd == "dump-text" && args.size() == 1) rc = d::DumpTextFile(args[0], out);
    else if (cmd == "dump-bin" && args.size() == 1) rc = d::DumpBinaryFile(args[0], out);
    else if (cmd == "dump-blob" && args.size() == 1) rc = d::DumpBlob(args[0], out);
    else if (cmd == "dump-sidedata" && (args.size() == 1 || args.size() == 2))
        rc = d::DumpSideData(args[0], args.size() > 1 ? args[1] : "", out);
    else if (cmd == "to-binary" && args.size() == 2) rc = c::ToBinary(args[0], args[1], out);
    else if (cmd == "to-text" && args.size() == 2) rc = c::ToText(args[0], args[1], out);
    else if (cmd == "update") rc = Update(args, out);
    else if (cmd == "roundtrip" && args.size() == 1)
        rc = IsSettingsFile(args[0]) ? c::MeaningRoundtrip(args[0], out) : d::RoundtripBlob(args[0], out);
    else return Usage();
    // What was read goes to the output; a failure also says so on the error output, in its last line.
    std::fputs(out.c_str(), rc == 2 ? stderr : stdout);
    if (rc == 1) {
        const size_t end = out.find_last_not_of('\n');
        const size_t start = end == std::string::npos ? std::string::npos : out.find_last_of('\n', end);
        const std::string last = end == std::string::npos ? std::string("failed")
                                                          : out.substr(start == std::string::npos ? 0 : start + 1,
                                                                       end - (start == std::string::npos ? 0 : start + 1) + 1);
        std::fprintf(stderr, "kst-settings %s: %s\n", cmd.c_str(), last.c_str());
    }
    return rc;
}
