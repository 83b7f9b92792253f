// A second process for the registry tests. Each command makes the registry calls it names and
// exits with the status of the first that fails (0 when all succeed; 255 for one above 255),
// after printing "status N" for it:
//   set KEY NAME NUMBER         create KEY for writing and set the DWORD NAME
//   get KEY NAME                open KEY for reading and print the DWORD NAME
//   set-many KEY PREFIX COUNT   set PREFIX0 .. PREFIX<COUNT-1> to 0 .. COUNT-1, one call each
//   set-root NAME NUMBER        set the DWORD NAME directly on HKEY_LOCAL_MACHINE
//   open KEY ACCESS             open KEY with the hexadecimal access mask
//   create KEY ACCESS           create KEY with the hexadecimal access mask
//   watch DIRECTORY STOP        print "watching", then try to open every file named like a
//                               temporary as it appears in DIRECTORY, until a file named STOP
//                               appears; print "seen N opened M"
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/registry/registry_api.h"

namespace {

std::u16string wide(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

uint32_t number(const char* text, int base = 10) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, base));
}

int exit_status(int32_t status) { return status > 255 || status < 0 ? 255 : status; }

int32_t set_dword(HKEY key, const std::u16string& name, uint32_t value) {
    return RegSetValueExW(key, name.c_str(), 0, platform::reg_dword,
                          reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

int32_t create(const char* path, uint32_t access, HKEY& key) {
    return RegCreateKeyExW(platform::local_machine_key(), wide(path).c_str(), 0, nullptr, 0, access,
                           nullptr, &key, nullptr);
}

// An unprivileged watcher's attempt to read the registry's temporaries while they exist.
int watch(const char* directory, const std::string& stop) {
    const int events = ::inotify_init1(IN_CLOEXEC);
    if (events < 0 || ::inotify_add_watch(events, directory, IN_CREATE | IN_MOVED_TO) < 0)
        return 253;
    std::printf("watching\n");
    std::fflush(stdout);
    unsigned seen = 0, opened = 0;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(events, buffer, sizeof buffer);
        if (n <= 0) return 253;
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const std::string name = event->len ? event->name : "";
            if (name == stop) {
                std::printf("seen %u opened %u\n", seen, opened);
                return 0;
            }
            if (name.find(".tmp.") == std::string::npos) continue;
            ++seen;
            const int fd =
                ::open((std::string(directory) + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW);
            if (fd >= 0) {
                ++opened;
                ::close(fd);
            }
        }
    }
}

int run(int argc, char** argv) {
    if (argc < 3) return 254;
    const std::string command = argv[1];
    HKEY key = nullptr;
    int32_t status = 0;
    if (command == "set" && argc == 5) {
        status = create(argv[2], platform::key_write, key);
        if (status == 0) status = set_dword(key, wide(argv[3]), number(argv[4]));
    } else if (command == "get" && argc == 4) {
        status = RegOpenKeyExW(platform::local_machine_key(), wide(argv[2]).c_str(), 0,
                               platform::key_read, &key);
        uint32_t value = 0;
        uint32_t type = 0;
        uint32_t size = sizeof value;
        if (status == 0)
            status = RegQueryValueExW(key, wide(argv[3]).c_str(), nullptr, &type,
                                      reinterpret_cast<uint8_t*>(&value), &size);
        if (status == 0) std::printf("%u\n", value);
    } else if (command == "set-many" && argc == 5) {
        status = create(argv[2], platform::key_write, key);
        for (uint32_t i = 0; status == 0 && i < number(argv[4]); ++i)
            status = set_dword(key, wide(argv[3]) + wide(std::to_string(i).c_str()), i);
    } else if (command == "set-root" && argc == 4) {
        status = set_dword(platform::local_machine_key(), wide(argv[2]), number(argv[3]));
    } else if (command == "open" && argc == 4) {
        status = RegOpenKeyExW(platform::local_machine_key(), wide(argv[2]).c_str(), 0,
                               number(argv[3], 16), &key);
    } else if (command == "create" && argc == 4) {
        status = create(argv[2], number(argv[3], 16), key);
    } else if (command == "watch" && argc == 4) {
        return watch(argv[2], argv[3]);
    } else {
        return 254;
    }
    if (key != nullptr) RegCloseKey(key);
    if (status != 0) std::printf("status %d\n", status);
    return exit_status(status);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
