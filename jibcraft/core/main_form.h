// The module configurator's main window as plain logic: its fields and enabling rules,
// the read, write and search exchanges with a module, the 128-byte packet built from and
// parsed into the fields, module configuration files, the settings file and the command
// line. The wx window shows these fields and forwards its events; tests drive the same
// class with a fake transport, timer and message sink.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "found_list.h"
#include "packet.h"

namespace jib {

constexpr const char* kDefaultModuleIP = "192.168.1.200";  // address of a module on delivery
constexpr const char* kControlPort = "6876";                // module's control port
constexpr uint16_t kDefaultUdpPort = 54321;                 // our local UDP port
constexpr const char* kAppTitle = "Xelbox Config";
constexpr const char* kStartCaption = "Jibcraft  02.11.2014   ver 1.13";
constexpr const char* kFileCaption = "Xelbox : Открыто из файла...";
constexpr const char* kVersionText = "ver 1.13";
constexpr const char* kVersionDate = "02.11.2014";
constexpr int kProgressMax = 5;
constexpr int kFirstTickMs = 10;
constexpr int kRetryMs = 1500;

enum TExchangeState : int { esIdle = 0, esWriteOpen = 1, esRead = 2, esWriteData = 3 };
enum class ParseMode { List, Full };
enum class MsgIcon { Information, Warning, Error, Question };

// Message boxes. Confirm shows OK and Cancel and is true for OK.
class Ui {
 public:
  virtual ~Ui() = default;
  virtual void Message(const std::string& text, const std::string& caption, MsgIcon icon) = 0;
  virtual bool Confirm(const std::string& text, const std::string& caption, MsgIcon icon) = 0;
};

// The local UDP socket.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual bool Open(uint16_t port, std::string* err) = 0;
  virtual bool SendTo(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err) = 0;
};

// The request timer: Restart stops it, sets the interval and starts it again.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Restart(int interval_ms) = 0;
  virtual void Stop() = 0;
  virtual bool Enabled() const = 0;
};

struct AccessRow {
  bool chk = false;           // chkRemoteIPn
  std::string ip = "0.0.0.0"; // txtRemoteIPn
  std::string port = "12345"; // txtRemotePortn
  std::string vlan = "0";     // txtVLANn
};

// Every field of the main window that the logic reads or writes.
struct MainFields {
  std::string caption = kStartCaption;

  // gbxPassword
  std::string txtLocalIP = kDefaultModuleIP;
  std::string txtPassword;
  std::string txtLocalPort = kControlPort;  // hidden and disabled

  // PanelMAC (hidden production panel)
  bool PanelMAC = false;  // visible
  bool chkMAC = false;
  std::string txtMAC = "00-00-00";
  bool chkIncMAC = false;

  // PanelNetNEW
  bool NewParamBox = false;  // toggle button down: gbxNetwork shown
  std::string txtNewLocalIP = kDefaultModuleIP;
  std::string txtNewLocalPort = "1001";
  std::string txtNewPassword;
  std::string txtMask = "255.255.255.0";
  std::string txtGate = "0.0.0.0";
  int cboBaudRate = -1;  // none chosen at start
  int cboParity = 2;     // "odd"
  int cboStopbits = 0;   // "1"
  std::string EditDelay = "3";
  bool ChbProtuh = true;
  bool ChbPrior = false;
  bool ChPortAnswer = false;

  // PanelAccesLabl
  bool CheckRemoteIPs = false;
  bool CheckVLANs = false;
  std::array<AccessRow, 8> rows{};

  // PanelControl
  bool ButtonsEnabled = true;  // "Считать" and "Записать"
  int ProgressBar1 = 0;

  // Remembered values that closing the panel of new parameters restores.
  int SavedBaudIndex = -1;
  int SavedParityIndex = 2;
  int SavedStopIndex = 0;
  std::string SavedDataPort = "1001";
  std::string SavedGateway = "0.0.0.0";
  std::string SavedMask = "255.255.255.0";

  // Enabling rules.
  bool gbxNetworkVisible() const { return NewParamBox; }
  bool PanelAccessListVisible() const { return CheckRemoteIPs; }
  bool RemoteIPEnabled(int n) const { return CheckRemoteIPs && row(n).chk; }
  bool RemotePortEnabled(int n) const { return RemoteIPEnabled(n) && !ChPortAnswer; }
  bool VLANEnabled(int n) const { return row(n).chk && CheckVLANs; }
  bool ChbPriorEnabled() const { return ChbProtuh; }
  bool txtMACEnabled() const { return chkMAC; }
  bool chkIncMACEnabled() const { return chkMAC; }

  AccessRow& row(int n) { return rows[std::size_t(n - 1)]; }  // n = 1..8
  const AccessRow& row(int n) const { return rows[std::size_t(n - 1)]; }
};

// What a packet says about its module (list mode of ParsePacket).
struct PacketInfo {
  std::string ip;
  std::string mac;
  std::string version;
};

class TMainForm {
 public:
  TMainForm(Ui& ui, Transport& transport, Timer& timer);

  MainFields f;
  FoundList found;
  TExchangeState ExchangeState = esIdle;
  uint16_t Ticket = 0;
  bool AutoRead = false;
  bool UseIniFile = true;

  // Decides whether an address reaches more than one module (broadcast or multicast).
  // Replaceable for tests.
  std::function<bool(std::string_view)> is_broadcast;

  // ---- start and end ----
  // Command line (without the program name), the settings file, the local UDP port used
  // when the command line names none. False when the program must end (the message has
  // been shown).
  bool FormCreate(const std::vector<std::string>& args, const std::filesystem::path& settings_file,
                  uint16_t default_port = kDefaultUdpPort);
  void FormShow();
  void FormClose(const std::filesystem::path& settings_file);

  // ---- buttons ----
  void btnReadClick();
  void btnWriteClick();
  void ButFindClick();
  enum class FileResult { Done, KeepDialog, Failed };
  // The file chosen in the open dialog; KeepDialog when it does not exist.
  FileResult OpenModuleFile(const std::filesystem::path& chosen);
  // The file chosen in the save dialog; KeepDialog when the user declined to replace a file.
  FileResult SaveModuleFile(const std::filesystem::path& chosen);
  // The name a save writes to: the chosen file when it exists, else the name + ".xbc".
  static std::filesystem::path SaveTarget(const std::filesystem::path& chosen);

  // ---- controls; the field has its new value when the handler runs ----
  void NewParamBoxClick();
  void NewParamBoxMouseDown(bool shift, bool ctrl);
  void txtLocalIPChange();
  void txtPasswordChange();
  void chkMACClick() {}
  void ChbProtuhClick();
  void CheckRemoteIPsClick();
  void chkRemoteIPClick(int n) {}
  void ChPortAnswerClick() {}
  void CheckVLANsClick() {}
  // Set a field from code; the change handler runs as the control would run it.
  void SetLocalIP(const std::string& text);
  void SetPassword(const std::string& text);

  // ---- packet ----
  // The packet built from the fields; nullopt (error filled) when no baud rate is chosen
  // or a number field is no integer.
  std::optional<Bytes> BuildPacket(uint16_t ticket, std::string* error = nullptr);
  PacketInfo ParsePacket(std::string_view bytes, ParseMode mode);

  // ---- exchange ----
  void RestartTimer(int interval_ms);
  void IdUDPServer1UDPRead(std::string_view data, const std::string& from_ip, uint16_t from_port);
  void Timer1Timer();

  // ---- found modules ----
  void AddFoundModule(const std::string& ip, const std::string& mac, const std::string& ver, const Bytes& reply);
  void tabDEVClick(int row);
  void ButOKClick() { found.Visible = false; }

  // Errors in number fields that would give a wrong packet (one line each): no baud
  // rate, data port outside 1..65535, buffer time or a VLAN that is no integer, VLAN
  // outside 0..4095. With access_ports, also access list ports outside 0..65535.
  std::vector<std::string> PacketFieldErrors(bool access_ports) const;

  // The address a search sends to.
  std::string SearchAddress() const;

 private:
  void Remember();
  void EndExchange();
  void StartExchange(TExchangeState state);
  void SetChecked(bool& box, bool value, void (TMainForm::*handler)());
  bool TargetMatches(const std::string& from_ip) const;
  bool SendRequest(std::string* err);

  Ui& ui_;
  Transport& transport_;
  Timer& timer_;
  // Addresses the running exchange has sent to (four bytes each); a broadcast among them
  // admits replies from any module.
  std::vector<Bytes> sent_to_;
  bool sent_broadcast_ = false;
  // A search has been sent: further configuration replies are listed until the next
  // exchange starts.
  bool search_open_ = false;
};

// Module configuration file: the whole packet of BuildPacket(2), passwords included (a
// module restored from the file gets them back), with its checksum; written with mode
// 0600.
Bytes ModuleFileBytes(const Bytes& packet);

// Zeroes both password fields of a packet copy that is no longer needed.
void WipePasswords(Bytes& packet);

// Platform line of the About window.
std::string WindowsVersionText();

}  // namespace jib
