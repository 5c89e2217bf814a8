// Sends the acquisition system's server records to the running program, for people and tests
// without that system:
//
//   kst-send [--socket PATH] name FILE-NAME     the recording file name (tag 60, 256 bytes)
//   kst-send [--socket PATH] timezero TICKS     the recording time zero (tag 61, 32 bytes)
//   kst-send [--socket PATH] remote start|pause|stop  a recording command (tag 62, 1 byte)
//   kst-send [--socket PATH] raw TAG HEX-BYTES  any record
//
// Exit status 0 when the program took the record, 1 when it refused it, closed the connection, did
// not answer or does not listen, 2 for a wrong command line.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/NumberText.h"
#include "shell/CopyDataChannel.h"

namespace {

// The program answers at its next poll; a busy program may take a while.
constexpr double kAnswerSeconds = 30.0;

int Usage()
{
    std::fprintf(stderr, "usage: kst-send [--socket PATH] name FILE-NAME | timezero TICKS | remote start|pause|stop | raw TAG "
                         "HEX-BYTES\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socket = kst::CopyDataChannel::DefaultPath();
    if (args.size() >= 2 && args[0] == "--socket") {
        socket = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        return Usage();
    }
    uint32_t tag = 0;
    std::vector<uint8_t> bytes;
    if (args[0] == "name") {
        if (args[1].size() > 255) {
            std::fprintf(stderr, "kst-send: the file name is %zu bytes long, at most 255 fit the record\n", args[1].size());
            return 2;
        }
        tag = 60;
        bytes.assign(256, 0);
        for (size_t i = 0; i < args[1].size() && i < 255; ++i) {
            bytes[i] = static_cast<uint8_t>(args[1][i]);
        }
    } else if (args[0] == "timezero") {
        int64_t ticks = 0;
        if (!kst::platform::ParseInt64(args[1], ticks) || ticks < 0) {
            return Usage();
        }
        tag = 61;
        bytes.assign(32, 0);
        for (int i = 0; i < 5; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(ticks) >> (8 * i));
        }
    } else if (args[0] == "remote") {
        const char* const kCommands[] = {"start", "pause", "stop"};
        for (uint8_t c = 0; c < 3; ++c) {
            if (args[1] == kCommands[c]) {
                tag = 62;
                bytes.assign(1, c);
            }
        }
        if (tag == 0) {
            return Usage();
        }
    } else if (args[0] == "raw" && args.size() >= 3) {
        int32_t t = 0;
        if (!kst::platform::ParseInt(args[1], t) || t < 0) {
            return Usage();
        }
        tag = static_cast<uint32_t>(t);
        const std::string& hex = args[2];
        if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            std::fprintf(stderr, "kst-send: \"%s\" is no even count of hexadecimal digits\n", hex.c_str());
            return 2;
        }
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        }
    } else {
        return Usage();
    }
    // Success only when the program took the record: a refused record, a program that closes the
    // connection or does not answer at all is an error.
    std::string why;
    if (!kst::CopyDataChannel::SendAndWait(socket, tag, bytes, kAnswerSeconds, why)) {
        std::fprintf(stderr, "kst-send: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
