// veltis_sane_client: scans through a backend with our own SANE network
// client.  It starts the command given after "--" (veltis_backend with its
// arguments, or the scanner emulator's launch face, which becomes the
// backend), sets options, scans until the feeder is empty and writes every
// page as a PNM file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "client/SaneClient.h"

namespace {

using namespace saneclient;

const char kUsage[] =
    "Usage: veltis_sane_client [--set NAME=VALUE]... [--pages N] [--out DIR] [--list] [--go-on] -- COMMAND [ARGS...]\n"
    "Starts COMMAND as the backend (veltis_backend -r R -w W MODEL, or the scanner emulator's\n"
    "--launch face), opens the scanner, sets the options and scans until the feeder is empty.\n"
    "  --set NAME=VALUE  an option: a number for bool and int options, millimetres for the area\n"
    "                    options, text for string options (repeatable, applied in order)\n"
    "  --pages N         stop after N pages\n"
    "  --out DIR         write page-001.pnm ... there (PBM, PGM or PPM)\n"
    "  --list            print the options with their values and stop\n"
    "  --go-on           after a start that fails, start again without a cancel (as a client that\n"
    "                    asks again does) until the feeder is empty\n"
    "One line per page on standard output; the exit code is 0 when every step and the backend\n"
    "ended well.\n";

// The position in the table is the status number, so the order must stay: main compares against 5
// (End of file) and 7 (No documents) directly. Numbers outside 0 to 11, such as the -1 of a page
// whose stream ended without a status byte, give "Unknown error".
const char* status_name(Word s)
{
    static const char* const names[] = {"Success",      "Not supported", "Cancelled",     "Busy",
                                        "Invalid data", "End of file",   "Jammed",        "No documents",
                                        "Cover open",   "I/O error",     "Out of memory", "Access denied"};
    return s >= 0 && s < 12 ? names[s] : "Unknown error";
}

// The descriptor's type decides how the text becomes a value. Fixed options are scaled by 65536
// and cut towards zero, so "21.5" is sent as 1409024; bool and int options share the plain decimal
// path.
void set_option(Client& client, const Descriptor& d, const std::string& name, const std::string& value)
{
    ControlReply r;
    if (d.type == TYPE_STRING)
        r = client.set_text(name, value);
    else if (d.type == TYPE_FIXED)
        r = client.set_word(name, static_cast<Word>(std::strtod(value.c_str(), nullptr) * 65536.0));
    else
        r = client.set_word(name, static_cast<Word>(std::strtol(value.c_str(), nullptr, 10)));
    // The exception ends the run in main with exit code 1, so no later option is set and no page
    // is scanned after a refused value.
    if (r.status != 0)
        throw ClientError("set " + name + ": " + status_name(r.status));
}

void list_options(Client& client, const std::vector<std::optional<Descriptor>>& options)
{
    // Option 0 is skipped because SANE reserves it for the number of options.
    for (std::size_t i = 1; i < options.size(); ++i) {
        // Values are fetched by name below, so an entry without a descriptor or a name cannot be
        // asked for.
        if (!options[i] || !options[i]->name)
            continue;
        const Descriptor& d = *options[i];
        std::cout << *d.name << " = ";
        // String and fixed are tested first, so the later "up to TYPE_INT" test catches just bool
        // and int. Types above TYPE_STRING print as a group, without a request to the backend.
        if (d.type == TYPE_STRING)
            std::cout << '"' << client.get_text(*d.name) << '"';
        else if (d.type == TYPE_FIXED)
            std::cout << client.get_word(*d.name) / 65536.0;
        else if (d.type <= TYPE_INT)
            std::cout << client.get_word(*d.name);
        else
            std::cout << "(group)";
        // First and last entries are recognised by address, not by text, so repeated strings
        // cannot add brackets. A list of one gets both, as in "  [A]"; an empty list prints
        // nothing.
        for (const Text& s : d.strings)
            std::cout << (&s == &d.strings.front() ? "  [" : "|") << s.value_or("")
                      << (&s == &d.strings.back() ? "]" : "");
        std::cout << '\n';
    }
}

void write_pnm(const std::string& file, const ParamsReply& p, const Page& page)
{
    std::ofstream out(file, std::ios::binary);
    const char* magic = p.format == 1 ? "P6" : p.depth == 1 ? "P4" : "P5";
    out << magic << '\n' << p.pixels_per_line << ' ' << p.lines << '\n';
    // A P4 header ends after the dimensions; P5 and P6 need the maximum sample value as well, or a
    // reader would take pixel bytes for it.
    if (p.depth != 1)
        out << "255\n";
    // The bytes go out exactly as received, so header and data agree only when p describes this
    // same page.
    out.write(reinterpret_cast<const char*>(page.data.data()), static_cast<std::streamsize>(page.data.size()));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> sets;
    // A negative limit means no limit; 0 makes the page loop end before its first start.
    long max_pages = -1;
    bool go_on = false;
    std::string out_dir;
    bool list = false;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Everything after "--" belongs to the command, so its own arguments may look like ours
        // without being parsed here.
        if (a == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (a == "--go-on") {
            go_on = true;
        } else if (a == "--list") {
            list = true;
        } else if ((a == "--set" || a == "--pages" || a == "--out") && i + 1 < argc) {
            // The test for a following argument comes first, so an option at the very end of the
            // line falls through to the usage text and exit code 2.
            std::string v = argv[++i];
            if (a == "--set") {
                // The split is at the first '=', so a value may hold more of them: "a=b=c" sets a
                // to "b=c".
                std::size_t eq = v.find('=');
                if (eq == std::string::npos) {
                    std::cerr << kUsage;
                    return 2;
                }
                sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            } else if (a == "--pages") {
                max_pages = std::strtol(v.c_str(), nullptr, 10);
            } else {
                out_dir = v;
            }
        } else {
            std::cerr << kUsage;
            return a == "--help" ? 0 : 2;
        }
    }
    if (command.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    int result = 0;
    try {
        // The client keeps a reference to the connection inside backend, so backend must be
        // declared first and thereby destroyed last.
        Process backend(command);
        Client client(backend.connection());
        InitReply init = client.init(0x01000000, std::string("veltis_sane_client"));
        if (init.status != 0)
            throw ClientError(std::string("init: ") + status_name(init.status));
        OpenReply open = client.open(std::string(""));
        if (open.status != 0)
            throw ClientError(std::string("open: ") + status_name(open.status));
        // This must precede setting and listing: both look names up in the descriptors the client
        // read last.
        std::vector<std::optional<Descriptor>> options = client.descriptors();
        for (const auto& [name, value] : sets)
            set_option(client, *options[static_cast<std::size_t>(client.index(name))], name, value);
        if (list) {
            list_options(client, options);
        } else {
            // n counts starts, not pages written. With --go-on a failed start uses up a number
            // too: if start 2 fails, the next page is page-003 and --pages 3 ends there.
            for (long n = 1; max_pages < 0 || n <= max_pages; ++n) {
                StartReply start = client.start();
                if (start.status != 0) {
                    std::cout << "start: " << status_name(start.status) << '\n';
                    result = 1;
                    // Status 7 ends the loop even with --go-on, since an empty feeder is what that
                    // mode waits for. The result stays 1 after a failed start, whatever follows.
                    if (go_on && start.status != 7)
                        continue;
                    break;
                }
                // The port is a descriptor number inside the backend, opened through its /proc
                // entry, so the command must become the backend under the same pid rather than
                // start it as a child.
                Page page = read_page(backend.pid(), start.port);
                // An empty feeder may also show up after a good start, as status 7 with no data.
                // That is the normal end and leaves the result alone.
                if (page.status == 7 && page.data.empty()) {
                    std::cout << "the feeder is empty\n";
                    break;
                }
                ParamsReply p = client.parameters();
                std::cout << "page " << n << ": " << p.pixels_per_line << " x " << p.lines << ' '
                          << (p.format == 1  ? "colour"
                              : p.depth == 1 ? "black and white"
                                             : "gray")
                          << ", " << page.data.size() << " bytes, " << status_name(page.status) << '\n';
                if (!out_dir.empty()) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/page-%03ld.pnm", n);
                    write_pnm(out_dir + name, p, page);
                }
                // Only End of file marks a whole page. Anything else stops the scan with result 1,
                // though the bytes received have already been written.
                if (page.status != 5) {
                    result = 1;
                    break;
                }
            }
            client.cancel();
        }
        client.close();
        client.exit();
        // Waiting comes after the exit request, which is what asks the backend to end. A signal
        // (128 + its number) or a time-out (-1) counts as failure just like a nonzero exit code.
        int code = backend.wait();
        if (code != 0) {
            std::cerr << "the backend ended with " << code << '\n';
            result = 1;
        }
    } catch (const ClientError& e) {
        std::cerr << "veltis_sane_client: " << e.what() << '\n';
        return 1;
    }
    return result;
}
