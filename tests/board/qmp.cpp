// qmp.cpp - board-qmp, how scripts/board drives the emulated board: one
// command to QEMU over QMP, its JSON protocol on a Unix socket, per run.
//
//   board-qmp SOCKET key NAME        press and release key NAME (QEMU's key
//                                    names: right, down, left, up, esc)
//   board-qmp SOCKET dump FILE       the screen into FILE as a PPM, written
//                                    when this returns
//   board-qmp SOCKET quit            stop QEMU at once
//   board-qmp SOCKET wait-off SECS   wait up to SECS seconds for the board to
//                                    power itself off (QEMU then closes the
//                                    socket, or is gone already)
//
// Each run connects, reads QEMU's greeting, leaves the negotiation mode with
// qmp_capabilities, sends its command and waits for its reply; events that
// come in between are passed over. QEMU writes each message on a line of its
// own, which is all the JSON this needs to read: a reply is the line that
// starts with {"return" or {"error". Exits 0 when QEMU did it, 1 with a
// message on standard error when it refused, did not answer within 30 s, or
// the board did not power off in time, 2 on a wrong command line.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int REPLY_MS = 30000;  // as long as a screen dump may take on a busy host

// A connection to QEMU's QMP socket and what has come from it but not been read.
struct Qmp {
    int fd = -1;
    std::string pending;
};

long now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Connects qmp to the socket at path. Returns 0, or the errno of the failure.
int qmp_connect(Qmp& qmp, const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::strcpy(address.sun_path, path);
    qmp.fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (qmp.fd < 0)
        return errno;
    if (connect(qmp.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int failure = errno;
        close(qmp.fd);
        qmp.fd = -1;
        return failure;
    }
    return 0;
}

// Reads the next line from QEMU into line, without its CR LF, waiting until
// deadline (in now_ms's clock). Returns 1 with a line, 0 when QEMU closed the
// connection, -1 when the deadline passed or reading failed.
int qmp_line(Qmp& qmp, std::string& line, long deadline)
{
    for (;;) {
        size_t end = qmp.pending.find('\n');
        if (end != std::string::npos) {
            line = qmp.pending.substr(0, end);
            qmp.pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return 1;
        }
        long left = deadline - now_ms();
        if (left <= 0)
            return -1;
        pollfd waiting{qmp.fd, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        char buffer[4096];
        ssize_t got = read(qmp.fd, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        qmp.pending.append(buffer, static_cast<size_t>(got));
    }
}

// Sends message and waits for its reply. Returns true when QEMU carried it
// out; else prints why, under what (the command's name), and returns false.
bool qmp_execute(Qmp& qmp, const std::string& message, const char* what)
{
    std::string sent = message + "\n";
    if (write(qmp.fd, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        std::fprintf(stderr, "board-qmp: %s: cannot write to QEMU\n", what);
        return false;
    }
    long deadline = now_ms() + REPLY_MS;
    std::string line;
    for (;;) {
        int got = qmp_line(qmp, line, deadline);
        if (got <= 0) {
            std::fprintf(stderr, "board-qmp: %s: %s\n", what,
                         got == 0 ? "QEMU closed the connection" : "no reply from QEMU in 30 s");
            return false;
        }
        if (line.compare(0, 9, "{\"return\"") == 0)
            return true;
        if (line.compare(0, 8, "{\"error\"") == 0) {
            std::fprintf(stderr, "board-qmp: %s: %s\n", what, line.c_str());
            return false;
        }
    }
}

// Reads QEMU's greeting and leaves the negotiation mode. Returns false, with
// a message, when QEMU does not greet or agree.
bool qmp_start(Qmp& qmp)
{
    std::string line;
    if (qmp_line(qmp, line, now_ms() + REPLY_MS) != 1 || line.compare(0, 6, "{\"QMP\"") != 0) {
        std::fprintf(stderr, "board-qmp: no greeting from QEMU\n");
        return false;
    }
    return qmp_execute(qmp, "{\"execute\": \"qmp_capabilities\"}", "qmp_capabilities");
}

// text as a JSON string. Returns false for text with a control character,
// which no key name or file name here has.
bool json_string(const char* text, std::string& json)
{
    json = "\"";
    for (const char* c = text; *c != '\0'; c++) {
        if (static_cast<unsigned char>(*c) < 0x20)
            return false;
        if (*c == '"' || *c == '\\')
            json += '\\';
        json += *c;
    }
    json += '"';
    return true;
}

// Waits up to seconds for QEMU to close the connection, as it does when the
// board powers itself off. Returns true when it did.
bool wait_off(Qmp& qmp, long seconds)
{
    long deadline = now_ms() + seconds * 1000;
    std::string line;
    for (;;) {
        int got = qmp_line(qmp, line, deadline);
        if (got == 0)
            return true;
        if (got < 0) {
            std::fprintf(stderr, "board-qmp: the board did not power off in %ld s\n", seconds);
            return false;
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: board-qmp SOCKET key NAME | dump FILE | quit | wait-off SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[2];
    bool with_argument = command == "key" || command == "dump" || command == "wait-off";
    if (argc != (with_argument ? 4 : 3) || (!with_argument && command != "quit"))
        return usage();

    Qmp qmp;
    int failure = qmp_connect(qmp, argv[1]);
    if (failure != 0) {
        // No one listens: QEMU is gone, which is what waiting for it to power off waits for.
        if (command == "wait-off" && (failure == ECONNREFUSED || failure == ENOENT))
            return 0;
        std::fprintf(stderr, "board-qmp: cannot connect to %s: %s\n", argv[1], std::strerror(failure));
        return 1;
    }
    bool done = qmp_start(qmp);
    if (done) {
        std::string argument;
        if (with_argument && command != "wait-off" && !json_string(argv[3], argument)) {
            close(qmp.fd);
            return usage();
        }
        if (command == "key")
            done = qmp_execute(qmp, "{\"execute\": \"send-key\", \"arguments\": {\"keys\": "
                                    "[{\"type\": \"qcode\", \"data\": " + argument + "}]}}", "send-key");
        else if (command == "dump")
            done = qmp_execute(qmp, "{\"execute\": \"screendump\", \"arguments\": {\"filename\": " +
                                    argument + "}}", "screendump");
        else if (command == "quit")
            done = qmp_execute(qmp, "{\"execute\": \"quit\"}", "quit");
        else
            done = wait_off(qmp, std::atol(argv[3]));
    }
    close(qmp.fd);
    return done ? 0 : 1;
}
