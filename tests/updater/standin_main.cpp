// A stand-in for the main program in the updater's tests: it carries a version record, notes its
// process number in "started.log" beside itself and waits to be stopped. Asked politely to end, it
// notes its number in "ended.log" and ends; with a file "ignore-term" beside it, it ignores the
// request.
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" {
__attribute__((used)) const char standinVersionRecord[] = "\x01QuorinProductVersion=1.9.0";
}

namespace {
// Made before the handler may run: it only writes them out.
char g_endedPath[PATH_MAX];
char g_line[32];
size_t g_lineLength = 0;

extern "C" void onTerm(int)
{
    const int fd = ::open(g_endedPath, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        ssize_t written = ::write(fd, g_line, g_lineLength);
        (void)written;
        ::close(fd);
    }
    _exit(0);
}
} // namespace

int main()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return 1;
    buf[n] = 0;
    std::string dir(buf);
    dir = dir.substr(0, dir.rfind('/'));
    const std::string line = std::to_string(getpid()) + "\n";
    std::strncpy(g_line, line.c_str(), sizeof g_line - 1);
    g_lineLength = std::strlen(g_line);
    std::strncpy(g_endedPath, (dir + "/ended.log").c_str(), sizeof g_endedPath - 1);
    if (access((dir + "/ignore-term").c_str(), F_OK) == 0)
        signal(SIGTERM, SIG_IGN);
    else
        signal(SIGTERM, onTerm);
    {
        std::ofstream log(dir + "/started.log", std::ios::app);
        log << getpid() << "\n";
    }
    for (int i = 0; i < 600; ++i)   // never outlives a test run by much
        usleep(100000);
    return 0;
}
