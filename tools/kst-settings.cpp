// kst-settings: shows what the settings files, the settings blob of a recording and its per-frame
// data hold, and checks that each form reads back to the bytes it was read from.
//
//   kst-settings dump-text FILE          tag lines of a text settings file with their record titles
//   kst-settings dump-bin FILE           offset, id, key and fields of every block of a binary file
//   kst-settings dump-blob FILE          the records of a recording's settings (an AVI file or a raw blob)
//   kst-settings dump-sidedata FILE [FRAME]
//                                        the per-frame data description and each frame's values of an
//                                        AVI file; or a raw description file and one raw frame
//   kst-settings roundtrip FILE          reads FILE in its form and writes it back; exit 0 when identical
//
// Exit status: 0 read whole, 1 damaged or different, 2 cannot open or bad arguments.

#include <cstdio>
#include <string>

#include "settings/SettingsDump.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kst-settings dump-text FILE | dump-bin FILE | dump-blob FILE | "
                             "dump-sidedata FILE [FRAME] | roundtrip FILE\n");
        return 2;
    }
    namespace d = kst::settings_dump;
    const std::string cmd = argv[1];
    std::string out;
    int rc = 2;
    if (cmd == "dump-text") rc = d::DumpTextFile(argv[2], out);
    else if (cmd == "dump-bin") rc = d::DumpBinaryFile(argv[2], out);
    else if (cmd == "dump-blob") rc = d::DumpBlob(argv[2], out);
    else if (cmd == "dump-sidedata") rc = d::DumpSideData(argv[2], argc > 3 ? argv[3] : "", out);
    else if (cmd == "roundtrip") rc = d::Roundtrip(argv[2], out);
    else out = "unknown command " + cmd + "\n";
    std::fputs(out.c_str(), rc == 2 ? stderr : stdout);
    return rc;
}
