#pragma once
#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <string>

// While it lives, the calling thread reaches files as the user "nobody", so
// that a file of mode 000 cannot be read even where the tests run as root,
// whom permissions do not stop. Only this thread's file-system user changes
// (setfsuid), and only when running as root; as any other user a file of
// mode 000 is unreadable already. Files that the code under test must still
// reach need permissions for others (a folder it writes in: 0777).
class AnotherUser {
public:
    static constexpr uid_t kNobody = 65534;

    AnotherUser() {
        if (::geteuid() != 0) return;
        previous_ = static_cast<uid_t>(::setfsuid(kNobody));
        switched_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
    ~AnotherUser() {
        if (switched_) ::setfsuid(previous_);
    }
    AnotherUser(const AnotherUser&) = delete;
    AnotherUser& operator=(const AnotherUser&) = delete;

    // Whether this thread can open the file for reading now; a test of an
    // unreadable file skips where it can.
    static bool canRead(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

private:
    uid_t previous_ = 0;
    bool switched_ = false;
};
