/*
 * Moves fixed-size messages between processes of one user over Unix stream sockets. A socket path
 * is built inside a folder checked to be private; one side listens there and the other connects,
 * and both compare the peer's user id before they hand out a descriptor. Such a descriptor can be
 * given to a message link, whose reader thread cuts the byte stream into messages while its writer
 * thread drains a queue. Both threads watch one open flag, and a shutdown of the socket breaks off
 * their blocking calls. The link closes its descriptor only in its destructor.
 */
#include "proc/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// The default argument reads errno at the moment of the call, so a caller that does other work
// first has to save errno and pass it in.
std::string errno_text(const std::string& what, int e = errno) { return what + ": " + std::strerror(e); }

bool fill_addr(const std::string& path, sockaddr_un& sa, std::string* err) {
  sa = {};
  sa.sun_family = AF_UNIX;
  // The terminating zero must fit too, hence >=: with Linux's 108-byte sun_path the longest path
  // accepted is 107 bytes.
  if (path.empty() || path.size() >= sizeof sa.sun_path) {
    if (err) *err = "socket path empty or too long: " + path;
    return false;
  }
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A folder of this user that nobody else may enter (no link).
bool check_private_dir(const std::string& dir, std::string* err) {
  // lstat examines a link itself rather than its target, so even a link to a private folder fails
  // the directory test below.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (err) *err = errno_text("runtime folder " + dir);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (err) *err = "runtime folder is not a directory: " + dir;
    return false;
  }
  if (st.st_uid != ::getuid()) {
    if (err) *err = "runtime folder belongs to another user: " + dir;
    return false;
  }
  // The mask covers every group and other bit: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if (st.st_mode & 077) {
    if (err) *err = "runtime folder is open to others: " + dir;
    return false;
  }
  return true;
}

}  // namespace

bool local_runtime_dir(std::string& path, std::string* err) {
  std::string dir;
  if (const char* own = std::getenv("OWLWATCH_RUNTIME_DIR"); own && *own) {
    dir = own;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    dir = std::string(xdg) + "/owlwatch";
  } else {
    dir = "/tmp/owlwatch-" + std::to_string(::getuid());
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // An existing folder is no error here, because check_private_dir judges it next. mkdir makes
  // only the last component, so the parent has to exist already.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (err) *err = errno_text("cannot create the runtime folder " + dir);
    return false;
  }
  if (!check_private_dir(dir, err)) return false;
  path = dir;
  return true;
}

std::string local_socket_path(const std::string& name, std::string* err) {
  std::string dir;
  if (!local_runtime_dir(dir, err)) return {};
  if (name.empty() || name.find('/') != std::string::npos) {
    if (err) *err = "bad socket name: " + name;
    return {};
  }
  std::string path = dir + "/" + name;
  // The address is thrown away; filling it only tests that the path fits before a caller gets it.
  sockaddr_un sa;
  if (!fill_addr(path, sa, err)) return {};
  return path;
}

bool local_peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed lookup counts as a foreign user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::getuid();
}

int local_connect(const std::string& path, std::string* err, bool* refused) {
  if (refused) *refused = false;
  sockaddr_un sa;
  if (!fill_addr(path, sa, err)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (err) *err = errno_text("socket");
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const int e = errno;
    // ECONNREFUSED is a socket file without a listener, ENOENT no file at all. LocalListener::open
    // replaces the file only on this answer, so other failures must not set it.
    if (refused) *refused = e == ECONNREFUSED || e == ENOENT;
    if (err) *err = errno_text("connect " + path, e);
    ::close(fd);
    return -1;
  }
  if (!local_peer_is_us(fd)) {
    if (err) *err = "the listener at " + path + " runs under another user";
    ::close(fd);
    return -1;
  }
  return fd;
}

// ---------------------------------------------------------------------------------

LocalListener::~LocalListener() { close(); }

bool LocalListener::open(const std::string& path, std::string* err) {
  close();
  sockaddr_un sa;
  if (!fill_addr(path, sa, err)) return false;
  // The listener is non-blocking so that a connection that vanishes between poll and accept4 gives
  // EAGAIN instead of blocking accept.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (err) *err = errno_text("socket");
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EADDRINUSE) {
      if (err) *err = errno_text("bind " + path);
      ::close(fd);
      return false;
    }
    // A file is there: in use when someone still listens, else left over.
    bool refused = false;
    int probe = local_connect(path, nullptr, &refused);
    // A failure other than "refused", such as a listener of another user, also counts as in use,
    // and the file stays.
    if (probe >= 0 || !refused) {
      if (probe >= 0) ::close(probe);
      if (err) *err = "in use: " + path;
      ::close(fd);
      return false;
    }
    struct stat st {};
    // The order matters: unlink runs only once the path has proved to be a socket, so an ordinary
    // file there is not deleted, and the second bind needs the name to be free.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::unlink(path.c_str()) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (err) *err = errno_text("bind " + path);
      ::close(fd);
      return false;
    }
  }
  ::chmod(path.c_str(), 0600);
  // Connects are refused until this call, so the chmod before it runs while nobody can get in yet.
  if (::listen(fd, 16) != 0) {
    if (err) *err = errno_text("listen " + path);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  fd_ = fd;
  path_ = path;
  return true;
}

int LocalListener::accept(int timeout_ms) {
  if (fd_ < 0) return -1;
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ::poll(p, 2, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    // The wake-up is tested first and so wins over a waiting connection. Its count is not read, so
    // it stays signalled.
    if (r <= 0 || (p[1].revents & POLLIN)) return -1;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (!local_peer_is_us(c)) {
      ::close(c);
      continue;
    }
    return c;
  }
}

void LocalListener::close() {
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  // With both at -1 a further close does nothing, which lets open and the destructor call it at
  // any time.
  fd_ = wake_fd_ = -1;
  path_.clear();
}

// ---------------------------------------------------------------------------------

std::shared_ptr<LocalMsgLink> LocalMsgLink::start(int fd, std::size_t msg_size, OnMessage on_message,
                                                  OnClosed on_closed, std::size_t max_queued) {
  // The private constructor rules out make_shared. The threads start afterwards because each
  // copies the finished shared_ptr.
  std::shared_ptr<LocalMsgLink> link(
      new LocalMsgLink(fd, msg_size, std::move(on_message), std::move(on_closed), max_queued));
  // Each thread keeps the link alive until it has ended.
  link->reader_ = std::thread([l = link] { l->reader_loop(); });
  link->writer_ = std::thread([l = link] { l->writer_loop(); });
  return link;
}

LocalMsgLink::LocalMsgLink(int fd, std::size_t msg_size, OnMessage on_message, OnClosed on_closed,
                           std::size_t max_queued)
    : fd_(fd),
      msg_size_(msg_size),
      max_queued_(max_queued),
      on_message_(std::move(on_message)),
      on_closed_(std::move(on_closed)) {}

LocalMsgLink::~LocalMsgLink() {
  shut();
  // The last reference may be dropped by one of the link's own threads as it ends.
  for (std::thread* t : {&reader_, &writer_}) {
    if (!t->joinable()) continue;
    // A thread cannot join itself, and destroying a std::thread that is still joinable would end
    // the program.
    if (t->get_id() == std::this_thread::get_id())
      t->detach();
    else
      t->join();
  }
  ::close(fd_);
}

bool LocalMsgLink::send(std::string&& msg) {
  if (msg.size() != msg_size_ || !open_.load()) return false;
  {
    std::lock_guard lk(mu_);
    // The message being written has already left the queue, so up to max_queued_ + 1 can be in
    // hand. Only a full queue counts as a drop.
    if (queue_.size() >= max_queued_) {
      ++dropped_;
      return false;
    }
    queue_.push_back(std::move(msg));
  }
  // The writer and a flushing close() wait on the same condition variable, so waking just one
  // could pick the wrong waiter.
  cv_.notify_all();
  return true;
}

std::string LocalMsgLink::take_buffer() {
  std::lock_guard lk(mu_);
  if (spare_.empty()) return {};
  std::string b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

std::size_t LocalMsgLink::queued() const {
  std::lock_guard lk(mu_);
  return queue_.size() + (writing_ ? 1 : 0);
}

void LocalMsgLink::shut() {
  // The shutdown below ends a blocked recv or send but keeps the descriptor number taken, so no
  // other file can get it while a thread still uses it.
  open_.store(false);
  ::shutdown(fd_, SHUT_RDWR);
  cv_.notify_all();
}

void LocalMsgLink::close(int flush_timeout_ms) {
  if (flush_timeout_ms > 0 && open_.load()) {
    std::unique_lock lk(mu_);
    // An empty queue is not enough: the last message may be out of the queue and still half sent.
    // A link that closes meanwhile ends the wait early.
    cv_.wait_for(lk, std::chrono::milliseconds(flush_timeout_ms),
                 [this] { return (queue_.empty() && !writing_) || !open_.load(); });
  }
  shut();
  const auto self = std::this_thread::get_id();
  if (reader_.joinable() && reader_.get_id() != self) reader_.join();
  if (writer_.joinable() && writer_.get_id() != self) writer_.join();
}

void LocalMsgLink::reader_loop() {
  std::string buf;
  std::size_t have = 0;
  buf.resize(msg_size_);
  while (open_.load()) {
    // recv may return part of a message. For 1000 bytes arriving as 600 and 400, the second call
    // asks for 400 at offset 600, so it never reads into the next message.
    ssize_t n = ::recv(fd_, buf.data() + have, msg_size_ - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += std::size_t(n);
    if (have == msg_size_) {
      have = 0;
      if (on_message_) on_message_(std::move(buf));
      // The buffer is used again unless the callback kept it.
      if (buf.size() != msg_size_) buf.assign(msg_size_, '\0');
    }
  }
  // The link is shut before the callback runs, so on_closed already finds is_open() false.
  shut();
  if (!closed_reported_.exchange(true) && on_closed_) on_closed_();
}

void LocalMsgLink::writer_loop() {
  for (;;) {
    std::string msg;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [this] { return !queue_.empty() || !open_.load(); });
      // Closing wins over queued messages, which are discarded here; only close() with a timeout
      // gives them time to go out.
      if (!open_.load()) {
        queue_.clear();
        cv_.notify_all();
        return;
      }
      msg = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so no one sees an empty queue while this message is
      // still unsent.
      writing_ = true;
    }
    std::size_t off = 0;
    bool ok = true;
    while (off < msg.size()) {
      // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could
      // end the process.
      ssize_t n = ::send(fd_, msg.data() + off, msg.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      off += std::size_t(n);
    }
    {
      std::lock_guard lk(mu_);
      writing_ = false;
      if (spare_.size() < 4) spare_.push_back(std::move(msg));
    }
    cv_.notify_all();
    if (!ok) {
      shut();
      return;
    }
    ++sent_;
  }
}

}  // namespace plat
