// A small HTTP client over one libcurl easy handle: GET and POST of whole bodies, cookies
// kept in memory for the life of the client, keep-alive connections reused between
// requests, every request bounded in time.
//
// One client belongs to one thread at a time. Any thread may ask a running request to
// stop early by setting the abort flag given in the options.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace plat {

struct HttpOptions {
  long connect_timeout_ms = 3000;  // TCP connect
  long timeout_ms = 10000;         // the whole exchange, so no request hangs forever
  long keepalive_s = 300;          // an idle connection is reused for this long
  std::string user_agent;          // "" = no User-Agent header
  std::size_t max_body = 16u << 20;  // a longer answer counts as a failed exchange
  // Set by another thread to end the running request at once (it fails with
  // "aborted"). May be nullptr.
  const std::atomic<bool>* abort = nullptr;
};

struct HttpResult {
  bool ok = false;          // the exchange completed (any status code)
  long status = 0;          // HTTP status code when ok
  std::string body;         // the whole body when ok
  std::string error;        // why it failed when not ok
  bool aborted = false;     // ended through the abort flag
  bool too_long = false;    // failed: the answer went past max_body
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET of a full URL ("http://host/path?query"). Only plain http is allowed; redirects
  // are not followed; no proxy is taken from the environment.
  HttpResult get(const std::string& url);
  // POST of body with the given header lines ("Name: value").
  HttpResult post(const std::string& url, const std::string& body, const std::vector<std::string>& headers = {});

  // Forgets the cookies (the session) and closes the connection.
  void reset_session();

  const HttpOptions& options() const { return options_; }

 private:
  HttpResult perform(const std::string& url, const std::string* post_body, const std::vector<std::string>& headers);
  void setup();

  HttpOptions options_;
  void* curl_ = nullptr;  // CURL*
  std::string buffer_;
  std::size_t size_hint_ = 0;  // room to reserve for the next answer
  bool overflow_ = false;
};

// Initialises libcurl once for the process (thread-safe; clients call it themselves).
void http_global_init();

}  // namespace plat
