/*
 * Runs one HTTP exchange at a time on a libcurl easy handle that outlives the requests, so cookies
 * and open connections carry over. setup() gives each new handle its fixed options; perform() adds
 * what belongs to one request and points the callbacks at a CallbackState on its own stack, so
 * those pointers are set again for every transfer. The callbacks can end a transfer early, for a
 * body past the limit or a raised abort flag, and perform() turns the outcome into an HttpResult.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace plat {

namespace {

struct CallbackState {
  std::string* buffer;
  std::size_t max_body;
  bool* overflow;
  const std::atomic<bool>* abort;
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<CallbackState*>(user);
  const size_t n = size * count;
  // A body of exactly max_body bytes still passes; a chunk that would cross the limit is dropped
  // whole. With max_body 10000 and 8192 bytes held, 1808 more fit and 1809 do not.
  if (st->buffer->size() + n > st->max_body) {
    *st->overflow = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  st->buffer->append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* st = static_cast<CallbackState*>(user);
  // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
  return st->abort && st->abort->load(std::memory_order_relaxed) ? 1 : 0;
}

// Connections are close-on-exec: a program started while a request runs never holds
// a device's connection open.
curl_socket_t open_socket(void*, curlsocktype purpose, curl_sockaddr* a) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

}  // namespace

void http_global_init() {
  static std::once_flag once;
  // Clients may be constructed on several threads at once; call_once makes the others wait until
  // the first initialisation is finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
  http_global_init();
  curl_ = curl_easy_init();
  if (curl_) setup();
}

HttpClient::~HttpClient() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void HttpClient::reset_session() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  // Cookies and connections live in the handle, so a fresh one drops both. It starts with
  // libcurl's defaults, hence setup() again; if none can be made, later requests fail with "no
  // HTTP handle".
  curl_ = curl_easy_init();
  if (curl_) setup();
}

void HttpClient::setup() {
  CURL* c = static_cast<CURL*>(curl_);
  // Without this libcurl may use SIGALRM for lookup timeouts, which does not suit a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // never a proxy from the environment
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookies in memory only
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options_.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options_.timeout_ms);
  curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, options_.keepalive_s);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 8192L);
  if (!options_.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  // libcurl calls on_progress only while NOPROGRESS is 0, so a client without an abort flag is
  // spared the calls.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, options_.abort ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
}

HttpResult HttpClient::get(const std::string& url) { return perform(url, nullptr, {}); }

HttpResult HttpClient::post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
  return perform(url, &body, headers);
}

HttpResult HttpClient::perform(const std::string& url, const std::string* post_body,
                               const std::vector<std::string>& headers) {
  HttpResult r;
  if (!curl_) {
    r.error = "no HTTP handle";
    return r;
  }
  if (options_.abort && options_.abort->load()) {
    r.error = "aborted";
    r.aborted = true;
    return r;
  }
  CURL* c = static_cast<CURL*>(curl_);
  buffer_.clear();
  // The last successful answer took the buffer's storage with it, so room is reserved anew, but
  // not beyond max_body.
  buffer_.reserve(std::min(size_hint_, options_.max_body));  // answers of a device are alike in size
  overflow_ = false;
  CallbackState st{&buffer_, options_.max_body, &overflow_, options_.abort};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &st);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  if (post_body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the body; the caller's string outlives the
    // transfer. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post_body->size()));
  } else {
    // After a POST the handle would still point at the old body. Setting POSTFIELDS also selects
    // POST, so HTTPGET has to come second.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode rc = curl_easy_perform(c);
  if (list) {
    // The handle refers to the list itself, not to a copy, so it is detached before it is freed.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
  }
  if (rc == CURLE_OK) {
    r.ok = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // A quarter more than this answer: 4000 bytes make the next request reserve 5000.
    size_hint_ = buffer_.size() + buffer_.size() / 4;
    r.body.swap(buffer_);
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    r.aborted = true;
    r.error = "aborted";
  } else if (overflow_) {
    r.error = "answer too long";
    r.too_long = true;
  } else {
    r.error = curl_easy_strerror(rc);
  }
  buffer_.clear();
  // The handle keeps its copies of the URL (a value request's is up to 4 KiB) until the
  // next request; a client per node would hold them all the time. The next request sets
  // its own URL.
  curl_easy_setopt(c, CURLOPT_URL, nullptr);
  return r;
}

}  // namespace plat
