// Clients for the simulator tests: a libcurl easy handle that keeps its cookies and its
// connection like the station's poll client, a raw socket for byte-exact exchanges, and
// the request encodings the station and the collector use.
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "chassis_sim/simulator.h"
#include "text/cp1251.h"

namespace simtest {

using nlohmann::json;

struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
  double seconds = 0;

  json parsed() const { return json::parse(body, nullptr, false); }
  bool has_header(const std::string& line) const { return headers.find(line) != std::string::npos; }
};

class Client {
 public:
  Client() : h_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(h_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Answer get(const std::string& url, long timeout_ms = 3000) { return perform(url, nullptr, timeout_ms); }
  // A form POST as the collector sends it.
  Answer post(const std::string& url, const std::string& body, long timeout_ms = 3000) {
    return perform(url, &body, timeout_ms);
  }
  void extra_header(const std::string& h) { extra_ = h; }

 private:
  static size_t on_data(char* p, size_t n, size_t m, void* ud) {
    static_cast<std::string*>(ud)->append(p, n * m);
    return n * m;
  }
  Answer perform(const std::string& url, const std::string* body, long timeout_ms) {
    Answer a;
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h_, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(h_, CURLOPT_HEADERFUNCTION, on_data);
    curl_easy_setopt(h_, CURLOPT_HEADERDATA, &a.headers);
    curl_slist* hdrs = nullptr;
    if (body) {
      hdrs = curl_slist_append(hdrs, "Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(h_, CURLOPT_POSTFIELDS, body->c_str());
      curl_easy_setopt(h_, CURLOPT_POSTFIELDSIZE, long(body->size()));
    } else {
      curl_easy_setopt(h_, CURLOPT_HTTPGET, 1L);
    }
    if (!extra_.empty()) hdrs = curl_slist_append(hdrs, extra_.c_str());
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, hdrs);
    const auto t0 = std::chrono::steady_clock::now();
    a.code = curl_easy_perform(h_);
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &a.status);
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(hdrs);
    return a;
  }
  CURL* h_;
  std::string extra_;
};

// The station's request: path and JSON percent-encoded as a whole (CP1251 bytes).
inline std::string station_url(const std::string& base, const std::string& path_and_json) {
  return base + plat::Url_Encode(path_and_json);
}

// JSON string content as the station writes it into a URL: JSON escapes, and & + ;
// escaped too so that they cannot split the query.
inline std::string station_json_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '&': out += "\\u0026"; break;
      case '+': out += "\\u002B"; break;
      case ';': out += "\\u003B"; break;
      default: out += c;
    }
  }
  return out;
}

inline std::string station_login(const std::string& base, const std::string& login, const std::string& password) {
  return station_url(base, "/login.php?json={\"cmd\":\"login\",\"login\":\"" + station_json_text(login) +
                               "\",\"password\":\"" + station_json_text(password) + "\"}");
}

inline std::string station_cmd(const std::string& base, const std::string& json_text) {
  return station_url(base, "/api.php?json=" + json_text);
}

// The collector's form encoding over CP1251 bytes.
inline std::string form_encode(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        std::string_view("!'()*-._~=").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The collector's login body for a UTF-8 login and password (sent as CP1251).
inline std::string collector_login_body(const std::string& login, const std::string& password) {
  auto esc = [](const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '"' || c == '\\') o += '\\';
      o += c;
    }
    return o;
  };
  return form_encode(plat::utf8_to_cp1251("json={\"cmd\":\"login\",\"login\": \"" + esc(login) + "\",\"password\":\"" +
                                          esc(password) + "\"}"));
}

// A raw TCP exchange: sends the bytes and reads until the peer closes, or until the
// timeout, or (when stop_after_body) until one whole answer with Content-Length is in.
struct RawResult {
  bool connected = false;
  bool reset = false;
  bool closed = false;
  std::string data;
};

inline int raw_connect(const std::string& addr, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  ::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline void raw_send(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += std::size_t(n);
  }
}

// Reads until `answers` complete answers are in, the peer closes, or timeout.
inline RawResult raw_read(int fd, int timeout_ms, int answers = 1 << 30) {
  RawResult r;
  r.connected = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto complete = [&] {
    int found = 0;
    std::size_t pos = 0;
    while (found < answers) {
      const std::size_t he = r.data.find("\r\n\r\n", pos);
      if (he == std::string::npos) return false;
      const std::size_t cl = r.data.find("Content-Length: ", pos);
      if (cl == std::string::npos || cl > he) return false;
      const std::size_t len = std::stoul(r.data.substr(cl + 16));
      if (r.data.size() < he + 4 + len) return false;
      pos = he + 4 + len;
      ++found;
    }
    return true;
  };
  char buf[65536];
  while (!complete()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      r.data.append(buf, std::size_t(n));
      continue;
    }
    if (n == 0) r.closed = true;
    if (n < 0 && errno == ECONNRESET) r.reset = true;
    break;
  }
  return r;
}

inline RawResult raw_exchange(const std::string& addr, int port, const std::string& bytes, int timeout_ms,
                              int answers = 1 << 30) {
  const int fd = raw_connect(addr, port);
  if (fd < 0) return {};
  raw_send(fd, bytes);
  RawResult r = raw_read(fd, timeout_ms, answers);
  ::close(fd);
  return r;
}

// A simulator on free ports, made from a scenario document.
inline std::unique_ptr<chassis_sim::Simulator> start_sim(json doc, chassis_sim::Options opt = {}) {
  doc["server"]["port"] = 0;
  auto sim = std::make_unique<chassis_sim::Simulator>(chassis_sim::Scenario::from_json(doc), opt);
  std::string err;
  if (!sim->start(&err)) {
    std::fprintf(stderr, "simulator did not start: %s\n", err.c_str());
    return nullptr;
  }
  return sim;
}

}  // namespace simtest
