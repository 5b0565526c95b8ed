// Runs driven over OSC (--osc): a client on the loopback address sends
// messages, made and read with liblo, to a running offscreen host. Input
// messages change the outputs from the next frame on; wrong ones change
// nothing and are said once; a controller pauses, resumes and asks for the
// frame; the host listens on the loopback address alone.
#include <gtest/gtest.h>

#include <lo/lo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "osc_client.h"
#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;
using run_test::free_port;
using run_test::osc_client;

// Three discs, to be set with each kind of number; the wind fed by the emitter.
constexpr const char* osc_graph = R"({"modules": [
  {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
  {"name": "wind", "library": "particlesystems.generators.fountain", "module": 1},
  {"name": "disc_f", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num_segments": 8}},
  {"name": "disc_i", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num_segments": 8}},
  {"name": "disc_d", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num_segments": 8}}],
 "connections": [{"from": "emitter.particlesystem", "to": "wind.in_particlesystem"}],
 "run": {"frames": 40, "rate": 40, "width": 32, "height": 32, "contact_sheet": 0}})";

// Host and client share one process here: the run goes in a thread of its own while the test's
// thread sends datagrams to port_. The tests read out_ and err_ only after run_and_drive has
// joined that thread, as the run writes to both.
class OscRun : public run_test::graph_run {
protected:
    void options_hook(qel_host::graph_options& options) override { options.osc = std::to_string(port_); }

    // Runs osc_graph with --osc; once its fifth frame is on disk, `drive` sends what it sends.
    int run_and_drive(const std::function<void(osc_client&)>& drive) {
        // Written by the run's thread and read after the join, so a plain int is enough.
        int status = -1;
        std::thread run_thread([&] { status = run(osc_graph, dir_); });
        // Bounds the wait: a run that ends without writing the frame costs 20 seconds here instead
        // of an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The file shows that frames are being drawn; at most 34 of the 40 are then left for the
        // messages to act on. This holds only if dir_ starts without that file.
        while (!fs::exists(dir_ / "frame_0005.png") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        osc_client client(port_);
        drive(client);
        // `drive` has to leave the run able to finish: one that sends /qel/pause must send
        // /qel/resume too, or this join waits on frames that are not drawn. It must not throw
        // either, since destroying a joinable std::thread ends the process.
        run_thread.join();
        return status;
    }
    // A part of a line is enough to match. Call it only when no run is writing to err_.
    bool said(const std::string& line) const { return err_.str().find(line) != std::string::npos; }

    // Chosen once for each test's fixture object, before the run starts; free_port has closed its
    // own socket by then, so the host can bind the number.
    const int port_ = free_port();
};

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The same number goes out as float, int32 and double, each to a disc of its own, so a number type
// that is not taken shows up as that disc's missing line.
TEST_F(OscRun, AnInputMessageSetsTheInputForTheFramesAfterIt) {
    ASSERT_EQ(run_and_drive([](osc_client& c) {
                  c.send("/disc_f/num_segments", [](lo_message m) { lo_message_add_float(m, 16.0f); });
                  c.send("/disc_i/num_segments", [](lo_message m) { lo_message_add_int32(m, 16); });
                  c.send("/disc_d/num_segments", [](lo_message m) { lo_message_add_double(m, 16.0); });
              }),
              qel_host::run_ok)
        << err_.str();
    // The vertex count gives the segments away: a disc left at 8 has 4 * 8 + 4 = 36 vertices, as
    // the next test expects, and one set to 16 has 4 * 16 + 4 = 68.
    for (const char* disc : {"disc_f", "disc_i", "disc_d"})
        EXPECT_NE(out_.str().find(std::string(disc) + " (mesh;particles;mesh_disc): mesh = mesh: 68 vertices"),
                  std::string::npos)
            << disc << "\n" << out_.str();
    EXPECT_TRUE(said("qel-host: taking OSC messages on 127.0.0.1:" + std::to_string(port_))) << err_.str();
    EXPECT_EQ(err_.str().find("warning"), std::string::npos) << err_.str();
}

TEST_F(OscRun, AWrongMessageChangesNothingAndIsSaidOnce) {
    // `said` is looked for as a part of the error text, so it may stop before the line does.
    struct wrong_case {
        const char* path;
        std::function<void(lo_message)> fill;
        const char* said;
    };
    // A well-formed argument, so that in the cases using it only the path is wrong.
    const auto one_float = [](lo_message m) { lo_message_add_float(m, 16.0f); };
    // First wrong paths, then wrong argument counts, a wrong type, and values out of bounds.
    // in_particlesystem does exist on the wind, but it takes a connection and is no number input.
    const wrong_case cases[] = {
        {"/blobs/num_segments", one_float, "OSC /blobs/num_segments: no module of that name"},
        {"/disc_f/num_segmentz", one_float, "OSC /disc_f/num_segmentz: 'disc_f' has no number input named"},
        {"/disc_f", one_float, "OSC /disc_f: no module of that name"},
        {"/wind/in_particlesystem", one_float, "OSC /wind/in_particlesystem: 'wind' has no number input named"},
        {"/disc_i/num_segments", [](lo_message m) { lo_message_add_float(m, 1); lo_message_add_float(m, 2); },
         "OSC /disc_i/num_segments: a float input takes 1 number, got 2"},
        {"/wind/wind", [](lo_message m) { lo_message_add_float(m, 1); lo_message_add_float(m, 2); },
         "OSC /wind/wind: a float3 input takes 3 numbers, got 2"},
        {"/disc_d/num_segments", [](lo_message m) { lo_message_add_string(m, "16"); },
         "OSC /disc_d/num_segments: takes numbers only, got the types s"},
        {"/disc_f/num_segments", [](lo_message m) { lo_message_add_float(m, std::numeric_limits<float>::infinity()); },
         "OSC /disc_f/num_segments: takes finite numbers only"},
        {"/emitter/num_particles", [](lo_message m) { lo_message_add_int32(m, 1000000000); },
         "OSC /emitter/num_particles: above the limit of 20000 elements (--max-count N raises it)"},
    };
    ASSERT_EQ(run_and_drive([&](osc_client& c) {
                  // Whole rounds, not pairs: other mistakes come between the two copies of one, so
                  // comparing with the last line said would not be enough to hold the repeat back.
                  for (int twice = 0; twice < 2; ++twice) {
                      for (const wrong_case& w : cases) c.send(w.path, w.fill);
                      // An OSC packet's size is a multiple of 4 and a message's path starts with a
                      // slash; these 7 bytes have neither.
                      c.send_raw("not osc", 7);
                  }
              }),
              qel_host::run_ok)
        << err_.str();
    for (const wrong_case& w : cases) EXPECT_TRUE(said(w.said)) << w.said << "\n" << err_.str();
    EXPECT_TRUE(said("OSC: a datagram of 7 bytes that is no OSC message")) << err_.str();
    // Each mistake came twice within a second: its second line is held back.
    EXPECT_EQ(count_of(err_.str(), "/blobs/num_segments: no module of that name"), 1u) << err_.str();
    EXPECT_EQ(count_of(err_.str(), "no OSC message"), 1u) << err_.str();
    // All three discs still have the 36 vertices of 8 segments, although each was sent at least
    // one wrong message.
    EXPECT_EQ(count_of(out_.str(), "mesh = mesh: 36 vertices"), 3u) << out_.str();
    // The graph sets no num_particles, so 100 is the module's own number, which the refused
    // 1000000000 left in place.
    EXPECT_NE(out_.str().find("emitter (particlesystems;generators;fountain_emitter): particlesystem = particle system: "
                              "100 particles"),
              std::string::npos)
        << out_.str();
}

// The sockets of this process (the run is in it) bound to the port, from the
// kernel's tables: "0100007F" is 127.0.0.1 as /proc/net/udp writes it. Only
// this process's own sockets count: another program may hold a socket on the
// same number meanwhile (the port was free when the test chose it).
std::vector<std::string> local_addresses_on(int port) {
    std::set<std::string> own;  // the inode numbers of this process's sockets
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // Descriptors can close while the directory is being listed, as the run's thread is at
        // work; the error code lets such a link be passed over instead of throwing.
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        // The prefix has 8 characters and the closing bracket is one more: "socket:[4711]" has 13,
        // so 13 - 9 = 4 are taken, "4711".
        if (!ec && target.rfind("socket:[", 0) == 0) own.insert(target.substr(8, target.size() - 9));
    }
    // Holds the colon, four digits and the ending zero, as a port is at most FFFF. Port 9000
    // becomes ":2328", upper case as in the tables.
    char hex_port[8];
    std::snprintf(hex_port, sizeof hex_port, ":%04X", port);
    std::vector<std::string> found;
    // The IPv6 table counts as well: a socket open to all IPv6 addresses may also take IPv4
    // datagrams.
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The two queue sizes are joined by a colon, and so are the timer's two parts, so the
            // inode is the tenth field although the heading has more names.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // The size check comes first because the subtraction is unsigned and would wrap on a
            // short field.
            if (local.size() > 5 && local.compare(local.size() - 5, 5, hex_port) == 0 && own.count(inode))
                found.push_back(local.substr(0, local.size() - 5));
        }
    }
    return found;
}

TEST_F(OscRun, AControllerPausesResumesAndAsksForTheFrameOnTheLoopbackAddressOnly) {
    int paused_at = -1, paused_later = -1, resumed = -1;
    std::vector<std::string> listening;
    ASSERT_EQ(run_and_drive([&](osc_client& c) {
                  // Taken during the run, while the host's socket is open. The client's socket is
                  // in this process too, but on another port, so it is not listed.
                  listening = local_addresses_on(port_);
                  c.send("/qel/pause");
                  // Gives a frame already under way time to end, so that the number asked for next
                  // has settled.
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  paused_at = c.frame();
                  // At 40 frames a second, 300 ms are worth about 12 frames, so a run that had not
                  // paused would give another number.
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  paused_later = c.frame();
                  c.send("/qel/resume");
                  // About 8 frames' time: enough to see progress, yet short enough that the run is
                  // still there to answer.
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  resumed = c.frame();
              }),
              qel_host::run_ok)
        << err_.str();
    // Comparing the whole list also fails on a second socket at this port, whatever its address.
    EXPECT_EQ(listening, std::vector<std::string>{"0100007F"});
    // frame() gives -1 when no answer comes, so this also proves that the host answers while
    // paused.
    EXPECT_GE(paused_at, 5);
    EXPECT_EQ(paused_later, paused_at) << "no frame while paused";
    EXPECT_GT(resumed, paused_at);
    EXPECT_TRUE(fs::exists(dir_ / "frame_0039.png")) << "every frame, after the pause";
}

TEST_F(OscRun, WrongOptionsAreRefusedBeforeTheRun) {
    const std::pair<std::vector<std::pair<const char*, const char*>>, const char*> cases[] = {
        {{{"--osc", "port"}}, "--osc needs a UDP port number from 0 to 65535"},
        {{{"--osc", "65536"}}, "--osc needs a UDP port number"},
        {{{"--osc-address", "127.0.0.1"}}, "--osc-address goes with --osc PORT"},
        {{{"--osc", "0"}, {"--osc-address", "localhost"}}, "--osc-address needs an IP address"},
    };
    for (const auto& [given, said] : cases) {
        // Fresh options for each case, without options_hook: its --osc would hide the case that
        // gives --osc-address alone.
        qel_host::graph_options options;
        options.plugin_directory = QEL_PLUGIN_DIR;
        // The conditional yields the member itself, so the value is assigned to osc or to
        // osc_address.
        for (const auto& [option, value] : given)
            (std::string(option) == "--osc" ? options.osc : options.osc_address) = value;
        // Emptied so that a line from an earlier case cannot satisfy this one.
        err_.str("");
        EXPECT_EQ(qel_host::run_graph_text(osc_graph, "test graph", dir_.string(), options, out_, err_),
                  qel_host::run_invalid);
        EXPECT_NE(err_.str().find(said), std::string::npos) << said << "\n" << err_.str();
    }
    EXPECT_FALSE(fs::exists(dir_));
}

}  // namespace
