/*
 * Tests the Unix domain socket layer with real sockets in a temporary folder. local_socket_path
 * gives the path, LocalListener opens it, and local_connect and accept yield the two descriptors,
 * which LocalMsgLink then uses to carry messages of one fixed size. Link handlers run beside the
 * test body, so shared data is kept under a mutex or in an atomic and WaitFor polls it. The last
 * test forks peers under another user and gets their results back as exit codes.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "proc/local_socket.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own runtime folder through OWLWATCH_RUNTIME_DIR.
class LocalSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ow-ls-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    top_ = tmpl;
    // Only top_ exists so far; creating dir_ is left to the code under test, so that its mode can
    // be checked.
    dir_ = top_ + "/run";
    ::setenv("OWLWATCH_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OWLWATCH_RUNTIME_DIR");
    // With an error_code, remove_all reports a failed cleanup without throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  std::string top_, dir_;
};

// Checks p about every 5 ms, so the default 3000 ms gives 600 rounds. The last call after the loop
// catches a change during the final sleep. Predicates take their own lock, which leaves handlers
// free to run between checks.
template <class Pred>
bool WaitFor(Pred p, int ms = 3000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return p();
}

}  // namespace

TEST_F(LocalSocket, RuntimeFolderIsPrivate) {
  std::string path, err;
  ASSERT_TRUE(plat::local_runtime_dir(path, &err)) << err;
  EXPECT_EQ(path, dir_);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Open to others: refused, not repaired silently.
  ::chmod(dir_.c_str(), 0755);
  EXPECT_FALSE(plat::local_runtime_dir(path, &err));
  EXPECT_NE(err.find("open to others"), std::string::npos);
  ::chmod(dir_.c_str(), 0700);

  // A link in place of the folder: refused.
  const std::string link = top_ + "/link";
  // The target is a valid private folder again, so the refusal can only come from the link itself.
  ASSERT_EQ(::symlink(dir_.c_str(), link.c_str()), 0);
  ::setenv("OWLWATCH_RUNTIME_DIR", link.c_str(), 1);
  EXPECT_FALSE(plat::local_runtime_dir(path, &err));
  // The path builder depends on the same folder check and reports its failure as an empty path.
  EXPECT_TRUE(plat::local_socket_path("x", &err).empty());

  ::setenv("OWLWATCH_RUNTIME_DIR", dir_.c_str(), 1);
  EXPECT_EQ(plat::local_socket_path("Linkwatch (Overwarden mode)"), dir_ + "/Linkwatch (Overwarden mode)");
  EXPECT_TRUE(plat::local_socket_path("a/b").empty());
  // sun_path holds 108 bytes on Linux, so this name cannot fit; it is refused, not cut short.
  EXPECT_TRUE(plat::local_socket_path(std::string(200, 'n')).empty());
}

TEST_F(LocalSocket, MessagesBothWaysAndPeerGone) {
  const std::string path = plat::local_socket_path("srv");
  plat::LocalListener lis;
  std::string err;
  ASSERT_TRUE(lis.open(path, &err)) << err;

  constexpr std::size_t kSize = 70000;  // larger than one socket write
  std::mutex mu;
  std::vector<std::string> at_server, at_client;
  std::atomic<bool> client_closed{false};

  // Starts as true so that the check below proves a successful connect clears it.
  bool refused = true;
  // The kernel completes the connect through the listener's backlog, so one thread can connect
  // first and accept afterwards.
  int cfd = plat::local_connect(path, &err, &refused);
  ASSERT_GE(cfd, 0) << err;
  EXPECT_FALSE(refused);
  int sfd = lis.accept(2000);
  ASSERT_GE(sfd, 0);

  auto server = plat::LocalMsgLink::start(
      sfd, kSize,
      [&](std::string&& m) {
        std::lock_guard lk(mu);
        at_server.push_back(m);
      },
      nullptr);
  auto client = plat::LocalMsgLink::start(
      cfd, kSize,
      [&](std::string&& m) {
        std::lock_guard lk(mu);
        at_client.push_back(m);
      },
      [&] { client_closed = true; });

  // A different letter per message, 'a' to 'e', makes swapped or mixed messages show up in the
  // comparison below.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->send(std::string(kSize, char('a' + i))));
  ASSERT_TRUE(server->send(std::string(kSize, 'z')));
  EXPECT_FALSE(client->send("short"));  // not a whole message
  // The count must be exactly 5, so the refused short message must not have reached the server.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lk(mu);
    return at_server.size() == 5 && at_client.size() == 1;
  }));
  {
    std::lock_guard lk(mu);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(at_server[std::size_t(i)], std::string(kSize, char('a' + i)));
    EXPECT_EQ(at_client[0], std::string(kSize, 'z'));
  }
  server->close();
  EXPECT_TRUE(WaitFor([&] { return client_closed.load(); }));
  EXPECT_FALSE(client->send(std::string(kSize, 'q')));
  client->close();
}

TEST_F(LocalSocket, ListenerReplacesALeftOverFileButNotALiveOne) {
  const std::string path = plat::local_socket_path("srv");
  std::string err;
  {
    plat::LocalListener first;
    ASSERT_TRUE(first.open(path, &err)) << err;
    plat::LocalListener second;
    EXPECT_FALSE(second.open(path, &err));
    EXPECT_NE(err.find("in use"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(path));  // closing removes the file

  // A socket file whose program has ended (no listener behind it).
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strcpy(sa.sun_path, path.c_str());
  // bind creates the file and closing the descriptor leaves it behind. As listen was never called,
  // a connect to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::close(fd);
  bool refused = false;
  EXPECT_LT(plat::local_connect(path, &err, &refused), 0);
  EXPECT_TRUE(refused);
  plat::LocalListener again;
  // A plain bind would fail because the file exists, so open has to clear the dead file away
  // first.
  EXPECT_TRUE(again.open(path, &err)) << err;

  // No file at all: refused as well.
  EXPECT_LT(plat::local_connect(dir_ + "/nothing", &err, &refused), 0);
  EXPECT_TRUE(refused);
}

TEST_F(LocalSocket, QueueIsBoundedWhenThePeerDoesNotRead) {
  const std::string path = plat::local_socket_path("srv");
  plat::LocalListener lis;
  ASSERT_TRUE(lis.open(path));
  int cfd = plat::local_connect(path);
  int sfd = lis.accept(2000);
  ASSERT_GE(sfd, 0);
  auto client = plat::LocalMsgLink::start(cfd, 218168, nullptr, nullptr, 4);
  int accepted = 0;
  // Nobody reads sfd, so the socket buffer fills up and messages pile up in the link. 64 of them
  // make about 14 MB, and send must then return false instead of blocking or queueing without end.
  for (int i = 0; i < 64; ++i) accepted += client->send(std::string(218168, 'x')) ? 1 : 0;
  // The exact number is left open, since it depends on the socket buffer size and on how fast the
  // link writes.
  EXPECT_LT(accepted, 64);
  EXPECT_GT(client->dropped_count(), 0u);
  client->close();  // returns although the peer never read
  ::close(sfd);
}

TEST_F(LocalSocket, PeersOfAnotherUserAreRefused) {
  // Only root may switch a child to another user id.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user";
  // A folder everybody may enter, so that the other user reaches the socket at all.
  const std::string open_dir = top_ + "/open";
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0777), 0);
  ::chmod(open_dir.c_str(), 0777);
  ::chmod(top_.c_str(), 0755);
  const std::string ours = open_dir + "/ours";
  plat::LocalListener lis;
  ASSERT_TRUE(lis.open(ours));
  ::chmod(ours.c_str(), 0666);

  // Another user connects to our listener: the connection is dropped at once.
  pid_t pid = ::fork();
  // The child reports through its exit code, as a failed expectation there would not reach the
  // parent. _exit also skips destructors, so the child's copy of lis does not remove the socket
  // file.
  if (pid == 0) {
    // The group goes first: after setuid the process is no longer root and could not change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    int fd = plat::local_connect(ours);  // the listener runs as root: refused here as well
    ::_exit(fd < 0 ? 0 : 11);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Raw connect of another user, to see the listener's own check.
  pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strcpy(sa.sun_path, ours.c_str());
    // Folder and file modes let this user in, so the connect itself works and only the listener
    // can turn the peer away.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) ::_exit(12);
    char c;
    // The listener closes it: end of stream.
    ::_exit(::recv(fd, &c, 1, 0) == 0 ? 0 : 13);
  }
  // The foreign connection is dropped; accept goes on waiting and times out.
  EXPECT_LT(lis.accept(500), 0);
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

  // A listener of another user: our connect refuses it.
  const std::string theirs = open_dir + "/theirs";
  // The child writes one byte once its listener is open and its mode set, so the parent does not
  // connect too early. It then sleeps to keep the listener alive meanwhile.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    plat::LocalListener l;
    if (!l.open(theirs)) ::_exit(14);
    ::chmod(theirs.c_str(), 0666);
    [[maybe_unused]] ssize_t w = ::write(ready[1], "r", 1);
    ::sleep(2);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::string err;
  EXPECT_LT(plat::local_connect(theirs, &err), 0);
  // A negative result alone could also mean a failed connect; the text shows that the owner check
  // refused it.
  EXPECT_NE(err.find("another user"), std::string::npos) << err;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}
