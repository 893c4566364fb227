/*
 * Supplies a device identifier that lasts across runs and a check for network reachability. The
 * constructor reads the identifier from the profile or creates one, using a temporary file that is
 * linked or renamed into place so that readers do not meet a half-written one. If storing fails,
 * the device still gets an identifier, held in memory for this run only. Reachability comes from
 * the local network interfaces unless an override is set.
 */
#include "platform/Device.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "engine/Log.h"

namespace platform {

namespace {

// The file's identifier, or empty when it is missing or not a valid identifier. Reads a few bytes only.
std::string ReadIdentifier(const std::string& path, bool* exists) {
    *exists = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    *exists = true;
    // A valid file has 33 bytes: 32 digits and a newline. The larger buffer lets a longer file
    // show up as too long and be refused.
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return {};
    std::string text(buf, static_cast<size_t>(n));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return Device::IsValidIdentifier(text) ? text : std::string();
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal interrupted the write before anything was written, so the same part is
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `id` to a temporary file beside `path`; the caller links or renames it into place.
bool WriteTemp(const std::string& tmp, const std::string& id) {
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // fsync puts the content on disk before the file gets its final name.
    bool ok = WriteAll(fd, id + "\n") && fsync(fd) == 0;
    close(fd);
    if (!ok) unlink(tmp.c_str());
    return ok;
}

}  // namespace

Device::Device(const UserData& data) {
    std::string error;
    std::string path = data.File(UserData::kDeviceIdFile).string();
    if (!data.Ensure(&error)) {
        ew::Log::Warning("[Device] profile directory unusable, device id kept in memory: " + error);
        id_ = NewIdentifier();
        return;
    }
    // Only losing the race to another creator leads to another attempt; other failures leave the
    // loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool exists = false;
        std::string found = ReadIdentifier(path, &exists);
        if (!found.empty()) {
            id_ = found;
            persistent_ = true;
            return;
        }
        std::string fresh = NewIdentifier();
        // The pid and eight random digits keep concurrent creators apart, as in
        // device-id.tmp-42-0a1b2c3d. Staying in the same directory matters because link and rename
        // do not cross file systems.
        std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" + fresh.substr(0, 8);
        if (!WriteTemp(tmp, fresh)) break;
        bool placed;
        if (exists) {
            ew::Log::Warning("[Device] device-id file is not a valid identifier; writing a new one");
            // rename replaces the invalid file in one step, so the path never goes missing.
            placed = rename(tmp.c_str(), path.c_str()) == 0;
        } else {
            // link() refuses to replace an existing file: if another Device wrote one meanwhile, read
            // that one on the next attempt instead.
            placed = link(tmp.c_str(), path.c_str()) == 0;
            unlink(tmp.c_str());
            if (!placed && errno == EEXIST) continue;
        }
        if (placed) {
            id_ = fresh;
            persistent_ = true;
            return;
        }
        // After a failed rename the temporary file is still there and has to be removed.
        unlink(tmp.c_str());
        break;
    }
    ew::Log::Warning("[Device] cannot store the device id in the profile; kept in memory");
    // persistent_ is not set on this path, so callers can tell that the identifier was not stored.
    id_ = NewIdentifier();
}

Device Device::InMemory() {
    Device d;
    d.id_ = NewIdentifier();
    return d;
}

bool Device::IsInternetReachable() const {
    if (override_) return *override_;
    return InterfacesReachable();
}

// True when some interface other than loopback is up and running with an IPv4 or IPv6 address. No
// traffic is sent, and a failed query counts as unreachable.
bool Device::InterfacesReachable() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here.
        if (!a->ifa_addr) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = a->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}

// Turns 16 random bytes into 32 lowercase hex digits, the form IsValidIdentifier accepts.
std::string Device::NewIdentifier() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        // Refills the whole array, including bytes getrandom had already delivered.
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : bytes) {
        // High half first: the byte 0xa7 becomes "a7".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

bool Device::IsValidIdentifier(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace platform
