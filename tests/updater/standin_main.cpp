// A stand-in for the main program in the updater's tests: it carries a version record, notes its
// process number in "started.log" beside itself and waits to be stopped. With a file
// "ignore-term" beside it, it ignores the polite request to end.
#include <climits>
#include <csignal>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" {
__attribute__((used)) const char standinVersionRecord[] = "\x01QuorinProductVersion=1.9.0";
}

int main()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return 1;
    buf[n] = 0;
    std::string dir(buf);
    dir = dir.substr(0, dir.rfind('/'));
    if (access((dir + "/ignore-term").c_str(), F_OK) == 0)
        signal(SIGTERM, SIG_IGN);
    {
        std::ofstream log(dir + "/started.log", std::ios::app);
        log << getpid() << "\n";
    }
    for (int i = 0; i < 600; ++i)   // never outlives a test run by much
        usleep(100000);
    return 0;
}
