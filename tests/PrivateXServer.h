#pragma once

// An X server (Xvfb) of a test's own, on a display number it picks itself, so that windows, focus
// changes and pointer moves never meet another test's. Include it after every other header: Xlib's
// macros (None, Bool, Status) would rename what those declare.

#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace QOR::TestX {

class PrivateXServer {
public:
    // `screen` is Xvfb's "WxHxD". Without `unixSocket` the server listens on its abstract socket only.
    explicit PrivateXServer(const char* screen, bool unixSocket = true)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const pid_t parent = getpid();
        server_ = fork();
        if (server_ == 0) {
            // The server ends with the test program, however that ends.
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
                _exit(125);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            dup2(devNull, 2);
            if (unixSocket)
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                    "-noreset", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                    "-nolisten", "unix", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 60000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~PrivateXServer()
    {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& Name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

inline int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The top-level window of that title, or 0. Windows come and go while the game starts (SDL makes and
// drops windows of its own): one that vanishes between the listing and the reading of its name must
// not end the test program through Xlib's default error handler, which exits.
inline Window FindTopLevelWindow(Display* display, const char* title)
{
    if (display == nullptr)
        return 0;
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (std::strcmp(name, title) == 0)
                    found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    // Errors of this walk arrive before the test's own handler is back.
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

} // namespace QOR::TestX
