// Local stream sockets between our own processes (the station and the outside decoder
// program): a private runtime folder, a listener, a connect, and a link that carries
// fixed-size messages both ways.
//
// Safety: the folder is created with mode 0700 and refused when it is not a real
// directory of this user that only this user may enter; both ends check the peer's user
// id (SO_PEERCRED) and drop a peer of another user.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plat {

// The private runtime folder: $OWLWATCH_RUNTIME_DIR when set, else
// $XDG_RUNTIME_DIR/owlwatch, else /tmp/owlwatch-<uid>. Created (mode 0700) when missing.
// False with err filled when it cannot be made or is not safe (a link, another owner,
// rights for group or others).
bool local_runtime_dir(std::string& path, std::string* err = nullptr);

// The socket path of a name inside the runtime folder ("" with err when the folder is
// not usable or the path is too long for a socket).
std::string local_socket_path(const std::string& name, std::string* err = nullptr);

// True when the peer of a connected local socket runs under this user id.
bool local_peer_is_us(int fd);

// Connects to the listener at path. Returns the descriptor (close-on-exec), or -1 with
// err filled: nothing listens there (missing file, refused), or the peer is another
// user. refused, when given, is set when nothing listens (as opposed to other failures).
int local_connect(const std::string& path, std::string* err = nullptr, bool* refused = nullptr);

// A listening socket. A socket file left by a program that has ended is replaced; one
// that still has a listener is not (open fails with "in use").
class LocalListener {
 public:
  LocalListener() = default;
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  bool open(const std::string& path, std::string* err = nullptr);
  // Waits up to timeout_ms (-1 = no limit) for a connection from this user; other
  // users' connections are closed at once. Returns the descriptor or -1 (timeout,
  // closed listener or error).
  int accept(int timeout_ms);
  // Wakes a waiting accept and removes the socket file.
  void close();
  const std::string& path() const { return path_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int wake_fd_ = -1;
  std::string path_;
};

// One connection that carries messages of exactly msg_size bytes in both directions.
// A reader thread hands every complete message to on_message; when the peer goes away
// (or a read fails) on_closed runs once, on the reader thread. A writer thread sends
// queued messages in order; send() never blocks: with max_queued messages already
// waiting it refuses (false). Both callbacks run on the reader thread. The link lives
// until it is closed (close(), or the peer going away) and its owner has let go of it.
class LocalMsgLink : public std::enable_shared_from_this<LocalMsgLink> {
 public:
  using OnMessage = std::function<void(std::string&&)>;
  using OnClosed = std::function<void()>;

  // Takes ownership of fd; the threads start at once.
  static std::shared_ptr<LocalMsgLink> start(int fd, std::size_t msg_size, OnMessage on_message, OnClosed on_closed,
                                             std::size_t max_queued = 256);
  ~LocalMsgLink();
  LocalMsgLink(const LocalMsgLink&) = delete;
  LocalMsgLink& operator=(const LocalMsgLink&) = delete;

  // Queues one message (must be msg_size bytes), taking it over. False, and msg left as
  // it was, when it has another size, the link is closed or the queue is full.
  bool send(std::string&& msg);
  // A buffer of an already written message to fill for the next send (its old bytes
  // still in it), or an empty string when none is free: saves a large allocation per
  // message.
  std::string take_buffer();
  // Sends what is queued (waiting up to timeout_ms), then closes. Safe from any thread,
  // also from a callback; joins the threads unless called on one of them.
  void close(int flush_timeout_ms = 0);
  bool is_open() const { return open_.load(); }
  // Messages waiting to be written.
  std::size_t queued() const;
  uint64_t sent_count() const { return sent_.load(); }
  uint64_t dropped_count() const { return dropped_.load(); }

 private:
  LocalMsgLink(int fd, std::size_t msg_size, OnMessage on_message, OnClosed on_closed, std::size_t max_queued);
  void reader_loop();
  void writer_loop();
  void shut();

  const int fd_;
  const std::size_t msg_size_;
  const std::size_t max_queued_;
  OnMessage on_message_;
  OnClosed on_closed_;
  std::atomic<bool> open_{true};
  std::atomic<bool> closed_reported_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;  // written messages kept for take_buffer
  bool writing_ = false;
  std::atomic<uint64_t> sent_{0}, dropped_{0};
  std::thread reader_, writer_;
};

}  // namespace plat
