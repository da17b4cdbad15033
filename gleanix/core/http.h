// The chassis HTTP client of the collector: the login and save-all form bodies, the
// address check, and one libcurl easy handle that serves a whole run (its cookies carry
// each node's session from the login to the next request).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace gleanix {

// Form encoding of bytes: digits, letters and ! ' ( ) * - . = _ ~ stay; every other
// byte becomes %XX with upper-case hex digits (a blank is %20).
std::string FormEncode(std::string_view bytes);

// Bytes as JSON string contents: quotation mark, reverse solidus and control characters
// escaped; all other bytes unchanged.
std::string JsonStringContent(std::string_view bytes);

// The login form text before encoding; login and password are UTF-8 and travel as their
// CP1251 bytes: json={"cmd":"login","login": "<login>","password":"<password>"}
std::string LoginFormText(std::string_view login, std::string_view password);
// FormEncode of the above: the request body.
std::string LoginBody(std::string_view login, std::string_view password);
// FormEncode of json={"cmd":"saveall"}.
std::string SaveAllBody();

// A node address is a dotted IPv4 address (four numbers 0..255 without leading zeros)
// with an optional ":port" (1..65535). Nothing else reaches a URL.
bool IsValidAddress(std::string_view ip);

// Seconds.
struct Timeouts {
  long connect;
  long total;
};
inline constexpr Timeouts kLoginTimeouts{1, 1};
inline constexpr Timeouts kDownloadTimeouts{10, 10};
inline constexpr Timeouts kSaveAllTimeouts{3, 5};

enum class LoginResult {
  Unreachable,  // the transfer did not complete
  Refused,      // an answer came, but not a successful login
  Ok,
};

struct Transfer {
  bool completed = false;  // the HTTP exchange finished (any status)
  long status = 0;         // HTTP status code
  long long bytes = 0;     // body bytes received
  bool writeFailed = false;  // the body could not be written out (a full disk)
  bool tooLarge = false;     // the body passed the download cap and was cut off
};

// A configuration is some kilobytes; a body beyond this is cut off as a failure, so an
// endless answer can never fill the disk.
inline constexpr long long kDownloadCap = 16LL * 1024 * 1024;

// A login answer counts as a successful login when its status is 2xx and it is a JSON
// object without a non-empty "error" or "error2" member.
bool LoginAnswerOk(long status, std::string_view body);

class HttpClient {
 public:
  // nullptr when the library cannot make a handle.
  static std::unique_ptr<HttpClient> Create();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POST http://ip/api.php with a form body; the answer is kept up to a cap.
  Transfer Post(const std::string& ip, const std::string& body, Timeouts t, std::string* answer);
  // GET http://ip/<path>; the body is written to the file as it arrives, up to cap bytes.
  Transfer Download(const std::string& ip, const std::string& path, std::FILE* out, Timeouts t,
                    long long cap = kDownloadCap);

  // Login request (1 s to connect, 1 s in all) judged by its answer. Each login starts a
  // node's session with an empty cookie store: one node's session cookie never travels
  // to another node (cookies do not tell ports apart, so 10.0.0.1 and 10.0.0.1:8080
  // would share them).
  LoginResult Login(const std::string& ip, std::string_view login, std::string_view password);

 private:
  HttpClient() = default;
  void* curl_ = nullptr;
};

}  // namespace gleanix
