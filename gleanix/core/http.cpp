/*
 * Builds the form bodies, checks addresses and runs the requests on one libcurl handle that is
 * reused from node to node. Login empties the cookie store, posts the credentials and judges the
 * JSON answer; the cookies that answer sets then serve the following Post or Download. Because the
 * handle outlives each call, every request sets its own URL, timeouts and callback, and detaches
 * pointers to its local data before returning. The write callbacks steer libcurl by their return
 * value: a count below the chunk length aborts the transfer.
 */
#include "core/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "text/cp1251.h"
#include "text/json_text.h"

namespace gleanix {

namespace {

// Bounds the memory one answer can take, 65536 bytes.
constexpr std::size_t kAnswerCap = 64 * 1024;

// "=" is in the set because FormEncode receives the whole "json=..." text, and the sign between
// field name and value has to survive. "&", "+" and "%" are encoded.
bool is_unreserved(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!': case '\'': case '(': case ')': case '*': case '-': case '.': case '=': case '_': case '~':
      return true;
    default:
      return false;
  }
}

// Five digits at most keep v under 100000, so it cannot overflow. "0" passes, "07" does not; out
// is written only on success.
bool parse_number(std::string_view s, unsigned long max, unsigned long& out) {
  if (s.empty() || s.size() > 5) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

// With 65000 bytes held and 1000 arriving, 536 are appended. The full length is still returned,
// since a smaller number would make libcurl abort a request that is otherwise fine. A null user
// drops everything.
size_t collect_answer(char* data, size_t size, size_t n, void* user) {
  auto* answer = static_cast<std::string*>(user);
  const size_t len = size * n;
  if (answer != nullptr && answer->size() < kAnswerCap) {
    answer->append(data, std::min(len, kAnswerCap - answer->size()));
  }
  return len;  // the rest is read and dropped, never printed
}

// Progress of one download. overCap separates a body cut at the cap from a failed fwrite, as
// libcurl reports the same write error for both.
struct FileSink {
  std::FILE* file;
  long long cap;
  long long written = 0;
  bool overCap = false;
};

size_t write_file(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t len = size * n;
  // Tested before writing, so the file never grows past the cap: with a cap of 100 and 90 written,
  // a chunk of 10 is taken and one of 11 is refused whole.
  if (sink->written + static_cast<long long>(len) > sink->cap) {
    sink->overCap = true;
    return 0;  // ends the transfer with a write error
  }
  const size_t done = std::fwrite(data, 1, len, sink->file);
  sink->written += static_cast<long long>(done);
  return done;
}

// call_once lets every Create call this freely, from several threads too, while the library is
// initialised once.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Options every request of the handle carries, set once: plain http only, no redirects,
// no proxy taken from the environment, no signals, cookies kept in the handle's memory.
// (Each setting of the cookie file adds to a list the handle keeps until its end, so it
// is set once per handle, and the handle is never reset.)
void handle_options(CURL* c) {
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
}

// Options of one request.
void request_options(CURL* c, const std::string& url, Timeouts t) {
  // libcurl copies the URL string, so the caller's temporary may go away afterwards.
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, t.connect);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, t.total);
}

}  // namespace

std::string FormEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Without the cast, a byte from 0x80 up could be a negative char and index outside kHex. 0xE0
    // becomes "%E0".
    auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string JsonStringContent(std::string_view bytes) { return plat::json_string_content(bytes); }

std::string LoginFormText(std::string_view login, std::string_view password) {
  // The order matters: text is converted to CP1251, then escaped for JSON, and LoginBody
  // form-encodes the result last. An unescaped quotation mark in a password would end the JSON
  // string early.
  return "json={\"cmd\":\"login\",\"login\": \"" + JsonStringContent(plat::utf8_to_cp1251(login)) +
         "\",\"password\":\"" + JsonStringContent(plat::utf8_to_cp1251(password)) + "\"}";
}

std::string LoginBody(std::string_view login, std::string_view password) {
  return FormEncode(LoginFormText(login, password));
}

std::string SaveAllBody() { return FormEncode("json={\"cmd\":\"saveall\"}"); }

bool IsValidAddress(std::string_view ip) {
  std::string_view host = ip;
  if (auto colon = ip.find(':'); colon != std::string_view::npos) {
    host = ip.substr(0, colon);
    unsigned long port;
    if (!parse_number(ip.substr(colon + 1), 65535, port) || port == 0) return false;
  }
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = host.find('.', pos);
    std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    unsigned long v;
    // An empty part is refused by parse_number, so "10..0.1" and a trailing dot fail here;
    // "10.0.0" gets through the loop and fails on the count of parts.
    if (part.size() > 3 || !parse_number(part, 255, v)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

bool LoginAnswerOk(long status, std::string_view body) {
  if (status < 200 || status > 299) return false;
  // With exceptions turned off, malformed text yields a discarded value, which is treated as a
  // refused login.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  // Null, an empty string, false and the number 0 count as no error. {"error":"","error2":0} is
  // therefore a success, while {"error":"0"} or an empty array under the key is a refusal.
  auto filled = [&j](const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    if (it->is_string()) return !it->get_ref<const std::string&>().empty();
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->dump() != "0";
    return true;
  };
  return !filled("error") && !filled("error2");
}

std::unique_ptr<HttpClient> HttpClient::Create() {
  global_init();
  CURL* c = curl_easy_init();
  if (c == nullptr) return nullptr;
  handle_options(c);
  // The constructor is private, so make_unique cannot be used. From the next line on the client
  // owns the handle, and its destructor frees it.
  std::unique_ptr<HttpClient> client(new HttpClient());
  client->curl_ = c;
  return client;
}

HttpClient::~HttpClient() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

Transfer HttpClient::Post(const std::string& ip, const std::string& body, Timeouts t, std::string* answer) {
  CURL* c = static_cast<CURL*>(curl_);
  Transfer tr;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  request_options(c, "http://" + ip + "/api.php", t);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Setting the fields also switches the handle to POST. libcurl keeps this pointer without
  // copying, so body has to live until the transfer ends.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_answer);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, answer);
  CURLcode rc = curl_easy_perform(c);
  tr.completed = rc == CURLE_OK;
  if (tr.completed) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &tr.status);
  // Counts what was kept: for a string that came in empty, it stops at 65536 even if the body was
  // longer.
  if (answer != nullptr) tr.bytes = static_cast<long long>(answer->size());
  // The handle must let go of the header list before it is freed, and of body and answer, which
  // belong to the caller.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  curl_slist_free_all(headers);
  return tr;
}

// path is appended directly to the address, so it has to begin with "/". The caller keeps
// ownership of out and closes it.
Transfer HttpClient::Download(const std::string& ip, const std::string& path, std::FILE* out, Timeouts t,
                              long long cap) {
  CURL* c = static_cast<CURL*>(curl_);
  Transfer tr;
  FileSink sink{out, cap};
  request_options(c, "http://" + ip + path, t);
  // The login before this left the handle in POST mode; this returns it to GET.
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_file);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // A declared length beyond the cap is refused before the body comes.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  CURLcode rc = curl_easy_perform(c);
  tr.completed = rc == CURLE_OK;
  // A declared length over the cap gives CURLE_FILESIZE_EXCEEDED; a body without one is caught by
  // write_file through overCap.
  tr.tooLarge = sink.overCap || rc == CURLE_FILESIZE_EXCEEDED;
  tr.writeFailed = rc == CURLE_WRITE_ERROR && !sink.overCap;
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  // Zero lifts the limit, so it does not carry over to the next request on the handle.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
  if (tr.completed) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &tr.status);
  curl_off_t got = 0;
  // Read on failure as well, so bytes then tells how much of a broken transfer arrived.
  curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
  tr.bytes = got;
  return tr;
}

LoginResult HttpClient::Login(const std::string& ip, std::string_view login, std::string_view password) {
  // Drops every cookie of the earlier node; the cookie engine stays on.
  curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_COOKIELIST, "ALL");
  std::string answer;
  Transfer tr = Post(ip, LoginBody(login, password), kLoginTimeouts, &answer);
  // Running out of the one second lands here too; an answer with an error status completes the
  // transfer and is Refused.
  if (!tr.completed) return LoginResult::Unreachable;
  return LoginAnswerOk(tr.status, answer) ? LoginResult::Ok : LoginResult::Refused;
}

}  // namespace gleanix
