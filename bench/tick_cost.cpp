// What running programs cost, measured from outside them, several side by side in the same run
// so that each figure has its anchor beside it.
//
//   tick_cost cpu [--warmup S] [--measure S] [--memory-at S] -- CMD ARGS... [::: CMD ARGS...]
//     starts the commands together, lets them warm up, then reads each one's CPU clock
//     (clock_getcpuclockid: nanoseconds, all threads, user and system) at both ends of the
//     measuring window and prints CPU milliseconds per 2 s, with VmRSS and Pss at --memory-at.
//   tick_cost launch [--runs N] -- CMD ARGS... [::: CMD ARGS...]
//     starts each command in turn, N times, and prints the milliseconds until a window of its
//     process is on the X server's screen (median, least, most), with the ratio of the medians
//     to the first command's.
//
// Commands run with their output thrown away and are ended (SIGTERM) when measured.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Command
{
    std::vector<char *> argv; // ends with nullptr
    std::string text;
};

pid_t start(const Command &command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(command.argv[0], command.argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

long long cpuNs(clockid_t clock)
{
    timespec ts {};
    if (clock_gettime(clock, &ts) != 0)
        return -1;
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long procKb(pid_t pid, const char *file, const char *key)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

int cpu(double warmup, double measure, double memoryAt, const std::vector<Command> &commands)
{
    std::vector<pid_t> pids;
    std::vector<clockid_t> clocks;
    const Clock::time_point t0 = Clock::now();
    for (const Command &command : commands) {
        pids.push_back(start(command));
        clockid_t clock {};
        if (clock_getcpuclockid(pids.back(), &clock) != 0) {
            std::fprintf(stderr, "tick_cost: no CPU clock for %s\n", command.text.c_str());
            return 1;
        }
        clocks.push_back(clock);
    }
    const auto at = [t0](double s) {
        return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    std::vector<long> rss(pids.size()), pss(pids.size()), priv(pids.size());
    std::vector<long long> begin(pids.size()), finish(pids.size());
    const auto snapshot = [&] {
        for (size_t i = 0; i < pids.size(); ++i) {
            rss[i] = procKb(pids[i], "status", "VmRSS");
            pss[i] = procKb(pids[i], "smaps_rollup", "Pss");
            // What the process alone holds: shared libraries' pages it never wrote are not.
            priv[i] = procKb(pids[i], "smaps_rollup", "Private_Clean")
                + procKb(pids[i], "smaps_rollup", "Private_Dirty");
        }
    };
    bool snapped = false;
    if (memoryAt <= warmup) {
        std::this_thread::sleep_until(at(memoryAt));
        snapshot();
        snapped = true;
    }
    std::this_thread::sleep_until(at(warmup));
    const Clock::time_point windowStart = Clock::now();
    for (size_t i = 0; i < pids.size(); ++i)
        begin[i] = cpuNs(clocks[i]);
    if (!snapped && memoryAt < warmup + measure) {
        std::this_thread::sleep_until(at(memoryAt));
        snapshot();
        snapped = true;
    }
    std::this_thread::sleep_until(at(warmup + measure));
    for (size_t i = 0; i < pids.size(); ++i)
        finish[i] = cpuNs(clocks[i]);
    const double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
    if (!snapped)
        snapshot();
    for (size_t i = 0; i < pids.size(); ++i) {
        const bool alive = waitpid(pids[i], nullptr, WNOHANG) == 0;
        const double ms = double(finish[i] - begin[i]) / 1e6;
        std::printf(
            "%-28s %7.3f ms CPU per 2 s   VmRSS %6.1f MB   Pss %6.1f MB   Private %6.1f MB%s\n",
            commands[i].text.c_str(), ms / window * 2.0, rss[i] / 1024.0, pss[i] / 1024.0,
            priv[i] / 1024.0, alive ? "" : "   (ended early)");
        end(pids[i]);
    }
    return 0;
}

// True when a window of process \a pid under \a window (to a few levels: frames hold clients)
// is viewable.
bool windowShown(xcb_connection_t *c, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid, int depth)
{
    xcb_get_window_attributes_reply_t *a
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (!viewable)
        return false;
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool ours = false;
    if (p && xcb_get_property_value_length(p) == 4) {
        uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(p), 4);
        ours = value == uint32_t(pid);
    }
    free(p);
    if (ours)
        return true;
    if (depth >= 3)
        return false;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    bool found = false;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = windowShown(c, children[i], pidAtom, pid, depth + 1);
    }
    free(tree);
    return found;
}

int launch(int runs, const std::vector<Command> &commands)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "tick_cost: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);

    std::vector<std::vector<double>> times(commands.size());
    // In turn, A B A B ..., so that a drift of the machine's speed meets both alike.
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const Clock::time_point t0 = Clock::now();
            const pid_t pid = start(commands[i]);
            double ms = -1;
            while (Clock::now() - t0 < std::chrono::seconds(30)) {
                if (windowShown(c, root, pidAtom, pid, 0)) {
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            end(pid);
            times[i].push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    xcb_disconnect(c);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double anchor = median(times[0]);
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto [least, most] = std::minmax_element(times[i].begin(), times[i].end());
        std::printf("%-28s launch to window shown: median %7.1f ms  (%6.1f to %6.1f)  ratio %.2f\n",
                    commands[i].text.c_str(), median(times[i]), *least, *most,
                    median(times[i]) / anchor);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tick_cost cpu|launch [options] -- CMD... [::: CMD...]\n");
        return 2;
    }
    const std::string mode = argv[1];
    double warmup = 5;
    double measure = 60;
    double memoryAt = 10;
    int runs = 7;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tick_cost: %s needs a value\n", option.c_str());
            return 2;
        }
        const double value = std::atof(argv[++i]);
        if (option == "--warmup")
            warmup = value;
        else if (option == "--measure")
            measure = value;
        else if (option == "--memory-at")
            memoryAt = value;
        else if (option == "--runs")
            runs = std::max(1, int(value));
        else {
            std::fprintf(stderr, "tick_cost: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::vector<Command> commands;
    Command current;
    for (++i; i <= argc; ++i) {
        if (i == argc || std::strcmp(argv[i], ":::") == 0) {
            if (current.argv.empty())
                break;
            current.argv.push_back(nullptr);
            commands.push_back(current);
            current = {};
            continue;
        }
        current.argv.push_back(argv[i]);
        const char *slash = std::strrchr(argv[i], '/');
        current.text += (current.text.empty() ? "" : " ")
            + std::string(slash && current.argv.size() == 1 ? slash + 1 : argv[i]);
    }
    if (commands.empty()) {
        std::fprintf(stderr, "tick_cost: no command\n");
        return 2;
    }
    if (mode == "cpu")
        return cpu(warmup, measure, memoryAt, commands);
    if (mode == "launch")
        return launch(runs, commands);
    std::fprintf(stderr, "tick_cost: unknown mode %s\n", mode.c_str());
    return 2;
}
