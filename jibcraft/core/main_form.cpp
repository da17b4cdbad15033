#include "main_form.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "ini/ini_file.h"
#include "mlog.h"
#include "net_targets.h"
#include "settings.h"

namespace jib {

namespace {

const char* const kCapRead = "Чтение конфигурации Xelbox";
const char* const kCapWrite = "Запись конфигурации Xelbox";
const char* const kCapConflict = "Конфликт программного обеспечения";

const char* const kMsgChecksum = "Контрольная сумма не сошлась!";
const char* const kMsgReadTimeout = "Не удается считать конфигурацию. Проверьте правильность настроек и пароль.";
const char* const kMsgWriteTimeout = "Не удается записать конфигурацию. Проверьте сетевые настройки и пароль.";
const char* const kMsgBadTarget =
    "Укажите правильный сетевой и MAC-адрес и программный порт модуля сетевого управления!";
const char* const kMsgSendFailed = "Не удалось отправить пакет. Проверьте настройки подключений.";
const char* const kMsgWritten = "Запись конфигурации успешно завершена.";
const char* const kMsgPasswordChange = "После записи изменится пароль ";
const char* const kMsgAccessListEmpty =
    "Выбран список доступа, но не разрешен ни один IP\r\nРазрешите доступ с IP-адресов или отключите список доступа ";
const char* const kMsgParamErrors = "Ошибка в параметрах:";
const char* const kMsgSearch =
    "Внимание!\rБудет произведена отправка широковещательного запроса.\rРекомендуется подключить сетевую карту "
    "компьютера напрямую к порту Eth-Ctrl.\rДанная операция позволяет найти все устройства Xelbox, находящиеся в "
    "одной подсети\rс компьютером (а также в разных подсетях, если в модуле Xelbox не настроены маска/шлюз).\r\r"
    "Продолжить?";
const char* const kMsgFileMissing = "Файл не найден !";
const char* const kMsgReplace = "Заменить имеющийся файл?";
const char* const kMsgSaved = "Файл сохранен: ";
const char* const kMsgBroadcastWrite = "Запись по широковещательному адресу невозможна.\r\nУкажите IP-адрес модуля.";
const char* const kMsgNoBaud = "UART: не выбрана скорость";

std::string sub(std::string_view b, std::size_t at, std::size_t n) {
  return at + n <= b.size() ? std::string(b.substr(at, n)) : std::string();
}

std::string remove_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\r\n" + l;
  return out;
}

}  // namespace

TMainForm::TMainForm(Ui& ui, Transport& transport, Timer& timer)
    : is_broadcast(IsBroadcastAddress), ui_(ui), transport_(transport), timer_(timer) {}

std::string TMainForm::SearchAddress() const { return DefaultSearchAddress(); }

// ---------------------------------------------------------------- start and end

bool TMainForm::FormCreate(const std::vector<std::string>& args, const std::filesystem::path& settings_file,
                           uint16_t default_port) {
  f.caption = kStartCaption;
  const bool has_arg = !args.empty() && !args[0].empty();
  bool opened = false;
  uint16_t port = default_port;
  std::string err;
  if (!has_arg) {
    UseIniFile = true;
  } else {
    UseIniFile = false;
    if (IsIPv4(args[0])) SetLocalIP(args[0]);
    // The second argument lands in the control port field, which the module's fixed
    // control port replaces at once: with arguments the control port is always 6876.
    f.txtLocalPort = kControlPort;
    int v = 0;
    if (args.size() >= 3 && TryStrToIntSafe(args[2], v) && v > 1000 && v <= 65535) {
      port = uint16_t(v);
      if (!transport_.Open(port, &err)) {
        mLog("UDP port " + args[2] + ": " + err, true);
        ui_.Message("При запуске с параметрами произошла ошибка.Программный порт " + args[2] +
                        " занят. Приложение будет закрыто. ",
                    std::string(kCapConflict) + ".", MsgIcon::Error);
        return false;
      }
      opened = true;
    }
  }
  if (!opened && !transport_.Open(port, &err)) {
    mLog("UDP port " + std::to_string(port) + ": " + err, true);
    ui_.Message("Ошибка. Программный порт " + std::to_string(port) + " занят! Приложение будет закрыто.",
                kCapConflict, MsgIcon::Error);
    return false;
  }
  if (UseIniFile) {
    plat::IniFile ini;
    if (ini.load(settings_file)) LoadSettings(ini, f);
  }
  for (auto& r : f.rows) r.chk = false;
  if (has_arg) {
    AutoRead = true;
    RestartTimer(kFirstTickMs);
  }
  return true;
}

void TMainForm::FormShow() {
  f.NewParamBox = false;
  f.SavedBaudIndex = f.cboBaudRate;
  f.SavedParityIndex = f.cboParity;
  f.SavedStopIndex = f.cboStopbits;
  f.SavedDataPort = "1001";
  f.SavedGateway = f.txtGate;
  f.SavedMask = f.txtMask;
}

void TMainForm::FormClose(const std::filesystem::path& settings_file) {
  if (!UseIniFile) return;
  if (!SaveSettings(settings_file, f)) mLog("settings file not written: " + settings_file.string());
}

// ---------------------------------------------------------------- controls

void TMainForm::SetChecked(bool& box, bool value, void (TMainForm::*handler)()) {
  if (box == value) return;
  box = value;
  if (handler) (this->*handler)();
}

void TMainForm::NewParamBoxClick() {
  if (f.NewParamBox) return;  // down: the panel of new parameters is shown
  f.txtNewLocalIP = f.txtLocalIP;
  f.txtNewLocalPort = f.SavedDataPort;
  f.txtNewPassword = f.txtPassword;
  f.cboBaudRate = f.SavedBaudIndex;
  f.cboParity = f.SavedParityIndex;
  f.cboStopbits = f.SavedStopIndex;
  f.txtGate = f.SavedGateway;
  f.txtMask = f.SavedMask;
}

void TMainForm::NewParamBoxMouseDown(bool shift, bool ctrl) {
  if (!(shift && ctrl)) return;
  SetChecked(f.chkMAC, false, &TMainForm::chkMACClick);
  f.PanelMAC = !f.PanelMAC;
}

void TMainForm::txtLocalIPChange() { f.txtNewLocalIP = f.txtLocalIP; }
void TMainForm::txtPasswordChange() { f.txtNewPassword = f.txtPassword; }

void TMainForm::SetLocalIP(const std::string& text) {
  f.txtLocalIP = text;
  txtLocalIPChange();
}

void TMainForm::SetPassword(const std::string& text) {
  f.txtPassword = text;
  txtPasswordChange();
}

void TMainForm::ChbProtuhClick() {
  if (!f.ChbProtuh) f.ChbPrior = false;
}

void TMainForm::CheckRemoteIPsClick() {
  if (f.CheckRemoteIPs) return;
  for (auto& r : f.rows) r.chk = false;
  SetChecked(f.CheckVLANs, false, &TMainForm::CheckVLANsClick);
}

// ---------------------------------------------------------------- packet

void TMainForm::Remember() {
  f.SavedBaudIndex = f.cboBaudRate;
  f.SavedParityIndex = f.cboParity;
  f.SavedStopIndex = f.cboStopbits;
  f.SavedGateway = f.txtGate;
  f.SavedMask = f.txtMask;
  f.SavedDataPort = f.txtNewLocalPort;
}

std::optional<Bytes> TMainForm::BuildPacket(uint16_t ticket, std::string* error) {
  Remember();
  try {
    int delay = StrToIntSafe(f.EditDelay);
    if (delay < 0) {
      f.EditDelay = "0";
      delay = 0;
    } else if (delay >= 256) {
      f.EditDelay = "255";
      delay = 255;
    }
    const int baud = f.cboBaudRate >= 0 && f.cboBaudRate < kBaudCount
                         ? BaudOfItem(kBaudItems[std::size_t(f.cboBaudRate)])
                         : 0;
    const int divisor = BaudDivisor(baud);
    if (divisor < 0) {
      if (error) *error = kMsgNoBaud;
      return std::nullopt;
    }

    Bytes p(kPacketSize - 1, '\0');
    p[off::kKind] = char(kKindPacket);
    PutWord(p, off::kTicket, ticket);
    p.replace(off::kPassword, kPasswordSize, PasswordBytes(f.txtPassword));
    p.replace(off::kNewPassword, kPasswordSize, PasswordBytes(f.txtNewPassword));
    p.replace(off::kIP, 4, IPToBytes(f.txtNewLocalIP));

    uint8_t options = 0;
    if (f.CheckRemoteIPs) options = SetBit(options, kBitAccessList);
    if (f.CheckVLANs) options = SetBit(options, kBitVLAN);
    if (f.ChbPrior) options = SetBit(options, kBitPrior);
    if (f.ChbProtuh) options = SetBit(options, kBitProtuh);
    if (f.ChPortAnswer) options = SetBit(options, kBitPortAnswer);
    p[off::kOptions] = char(options);

    uint8_t enable = 0;
    for (int n = 1; n <= 8; ++n) {
      AccessRow& r = f.row(n);
      if (!r.chk) continue;
      if (r.ip != "0.0.0.0")
        enable = SetBit(enable, n - 1);
      else
        r.chk = false;  // a ticked entry without an address is unticked
    }
    p[off::kAccessEnable] = char(enable);

    PutWord(p, off::kDivisor, uint16_t(divisor));
    p[off::kUartFormat] = char(UartFormatByte(f.cboParity, f.cboStopbits));
    p[off::kDelay] = char(delay);
    PutWord(p, off::kFixed26, kFixedWord26);
    PutWord(p, off::kDataPort, uint16_t(StrToIntSafe(f.txtNewLocalPort) & 0xFFFF));

    if (f.chkMAC) p.replace(off::kMAC, 6, MACToBytes(std::string(kMACPrefix) + f.txtMAC));

    for (int n = 1; n <= 8; ++n) {
      const AccessRow& r = f.row(n);
      const std::size_t at = off::kAccessList + 8 * std::size_t(n - 1);
      p.replace(at, 4, IPToBytes(r.ip));
      PutWord(p, at + 4, uint16_t(StrToIntSafe(r.port) & 0xFFFF));
      PutWord(p, at + 6, uint16_t(StrToIntSafe(r.vlan) & 0xFFFF));
    }
    p.replace(off::kGateway, 4, IPToBytes(f.txtGate));
    p.replace(off::kMask, 4, IPToBytes(f.txtMask));
    PutWord(p, off::kFixed108, kFixedWord108);
    AppendChecksum(p);
    return p;
  } catch (const ConvertError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

PacketInfo TMainForm::ParsePacket(std::string_view b, ParseMode mode) {
  PacketInfo info;
  info.ip = BytesToIP(sub(b, off::kIP, 4));
  info.mac = BytesToMAC(sub(b, off::kMAC, 6));
  info.version = VersionText(b.size() > off::kVersion ? uint8_t(b[off::kVersion]) : 0);
  if (mode == ParseMode::List) return info;

  Remember();
  if (b.size() != kPacketSize) return info;

  if (Checksum(b.substr(0, kPacketSize - 1)) != uint8_t(b[off::kChecksum]))
    ui_.Message(kMsgChecksum, kAppTitle, MsgIcon::Warning);

  const auto format = uint8_t(b[off::kUartFormat]);
  f.cboStopbits = StopIndexFromFormat(format);
  if (const int parity = ParityIndexFromFormat(format); parity >= 0) f.cboParity = parity;
  if (const int baud = BaudIndexFromDivisor(GetWord(b, off::kDivisor)); baud >= 0) f.cboBaudRate = baud;

  f.EditDelay = std::to_string(unsigned(uint8_t(b[off::kDelay])));
  SetLocalIP(info.ip);
  f.txtNewLocalPort = std::to_string(GetWord(b, off::kDataPort));
  f.txtGate = BytesToIP(sub(b, off::kGateway, 4));
  f.txtMask = BytesToIP(sub(b, off::kMask, 4));

  f.caption = "Jibcraft ver 1.13  Xelbox:  v." + info.version + "      MAC Adress: " + info.mac;

  if (!f.NewParamBox) {
    f.NewParamBox = true;
    NewParamBoxClick();
  }

  const auto enable = uint8_t(b[off::kAccessEnable]);
  for (int n = 1; n <= 8; ++n) {
    AccessRow& r = f.row(n);
    const std::size_t at = off::kAccessList + 8 * std::size_t(n - 1);
    r.ip = BytesToIP(sub(b, at, 4));
    r.chk = BitIsSet(enable, n - 1);
    chkRemoteIPClick(n);
    r.port = std::to_string(GetWord(b, at + 4));
    r.vlan = std::to_string(GetWord(b, at + 6));
  }

  const auto options = uint8_t(b[off::kOptions]);
  SetChecked(f.CheckRemoteIPs, BitIsSet(options, kBitAccessList), &TMainForm::CheckRemoteIPsClick);
  SetChecked(f.CheckVLANs, BitIsSet(options, kBitVLAN), &TMainForm::CheckVLANsClick);
  SetChecked(f.ChbPrior, BitIsSet(options, kBitPrior), nullptr);
  SetChecked(f.ChbProtuh, BitIsSet(options, kBitProtuh), &TMainForm::ChbProtuhClick);
  SetChecked(f.ChPortAnswer, BitIsSet(options, kBitPortAnswer), &TMainForm::ChPortAnswerClick);

  // What closing the panel of new parameters restores is now the module's configuration,
  // the UART lists included.
  Remember();
  f.txtNewLocalIP = f.txtLocalIP;
  f.txtNewPassword = f.txtPassword;
  CheckVLANsClick();
  return info;
}

std::vector<std::string> TMainForm::PacketFieldErrors(bool access_ports) const {
  std::vector<std::string> errors;
  if (f.cboBaudRate < 0 || f.cboBaudRate >= kBaudCount) errors.push_back(kMsgNoBaud);
  int v = 0;
  if (!TryStrToIntSafe(f.txtNewLocalPort, v) || v < 1 || v > 65535) errors.push_back("UDP порт " + f.txtNewLocalPort);
  if (!TryStrToIntSafe(f.EditDelay, v)) errors.push_back("T буфера, мс: " + f.EditDelay);
  for (int n = 1; n <= 8; ++n) {
    const AccessRow& r = f.row(n);
    if (access_ports) {
      bool ok = true;
      try {
        v = StrToInt(r.port);
        ok = v >= 0 && v <= 65535;
      } catch (const ConvertError&) {
        ok = false;
      }
      if (!ok) errors.push_back(std::to_string(n) + ".Port " + r.port);
    }
    if (!TryStrToIntSafe(r.vlan, v) || (f.VLANEnabled(n) && (v < 0 || v > 4095)))
      errors.push_back(std::to_string(n) + ".VLAN " + r.vlan);
  }
  return errors;
}

// ---------------------------------------------------------------- buttons

void TMainForm::StartExchange(TExchangeState state) {
  sent_to_.clear();
  sent_broadcast_ = false;
  search_open_ = false;
  ExchangeState = state;
  f.ProgressBar1 = 0;
  RestartTimer(kFirstTickMs);
}

void TMainForm::EndExchange() {
  timer_.Stop();
  ExchangeState = esIdle;
  f.ProgressBar1 = 0;
  f.ButtonsEnabled = true;
}

void TMainForm::btnReadClick() {
  found.ClearFoundList();
  StartExchange(esRead);
}

void TMainForm::ButFindClick() {
  if (!ui_.Confirm(kMsgSearch, kAppTitle, MsgIcon::Warning)) return;
  SetLocalIP(SearchAddress());
  btnReadClick();
}

void TMainForm::btnWriteClick() {
  found.ClearFoundList();

  // A write goes to one module only.
  if (IsIPv4(f.txtLocalIP) && is_broadcast(f.txtLocalIP)) {
    ui_.Message(kMsgBroadcastWrite, kCapWrite, MsgIcon::Error);
    return;
  }

  if (f.txtNewPassword != f.txtPassword && !ui_.Confirm(kMsgPasswordChange, "Password", MsgIcon::Question)) return;

  std::vector<std::string> errors;
  if (!IsIPv4(f.txtNewLocalIP)) errors.push_back("Новый IP " + f.txtNewLocalIP);
  if (!IsIPv4(f.txtGate)) errors.push_back("IP шлюза: " + f.txtGate);
  for (int n = 1; n <= 8; ++n) {
    AccessRow& r = f.row(n);
    r.ip = remove_blanks(r.ip);
    if (r.ip.empty()) r.ip = "0.0.0.0";
    if (r.ip == "0.0.0.0") SetChecked(r.chk, false, nullptr);
    if (!IsIPv4(r.ip)) errors.push_back(std::to_string(n) + ".IP " + r.ip);
    int port = 0;
    try {
      port = StrToInt(r.port);
    } catch (const ConvertError& e) {
      ui_.Message(e.what(), kAppTitle, MsgIcon::Error);
      return;
    }
    if (port == 0 && r.chk) r.port = "12345";
    if (port < 0 || port > 65535) errors.push_back(std::to_string(n) + ".Port " + r.port);
  }
  // Fields that would otherwise go into the packet cut or unconverted.
  for (auto& e : PacketFieldErrors(false)) errors.push_back(std::move(e));

  bool any_row = false;
  for (const auto& r : f.rows) any_row = any_row || r.chk;
  if (f.CheckRemoteIPs && !any_row) {
    ui_.Message(kMsgAccessListEmpty, kAppTitle, MsgIcon::Error);
    return;
  }
  if (!errors.empty()) {
    ui_.Message(kMsgParamErrors + join_lines(errors), kAppTitle, MsgIcon::Error);
    return;
  }
  StartExchange(esWriteOpen);
}

std::filesystem::path TMainForm::SaveTarget(const std::filesystem::path& chosen) {
  std::error_code ec;
  if (std::filesystem::exists(chosen, ec)) return chosen;
  return std::filesystem::path(chosen.string() + ".xbc");
}

TMainForm::FileResult TMainForm::OpenModuleFile(const std::filesystem::path& chosen) {
  std::error_code ec;
  if (!std::filesystem::exists(chosen, ec)) {
    ui_.Message(kMsgFileMissing, kAppTitle, MsgIcon::Warning);
    return FileResult::KeepDialog;
  }
  std::string bytes, err;
  if (!plat::read_file(chosen, bytes, &err) || bytes.size() < kPacketSize) {
    ui_.Message("Ошибка чтения файла " + chosen.string(), kAppTitle, MsgIcon::Error);
    return FileResult::Failed;
  }
  ParsePacket(std::string_view(bytes).substr(0, kPacketSize), ParseMode::Full);
  f.caption = kFileCaption;
  return FileResult::Done;
}

TMainForm::FileResult TMainForm::SaveModuleFile(const std::filesystem::path& chosen) {
  const std::filesystem::path target = SaveTarget(chosen);
  std::error_code ec;
  if (std::filesystem::exists(target, ec) && !ui_.Confirm(kMsgReplace, kAppTitle, MsgIcon::Question))
    return FileResult::KeepDialog;

  const auto errors = PacketFieldErrors(true);
  if (!errors.empty()) {
    ui_.Message(kMsgParamErrors + join_lines(errors), kAppTitle, MsgIcon::Error);
    return FileResult::Failed;
  }
  std::string err;
  auto packet = BuildPacket(kFileTicket, &err);
  if (!packet) {
    ui_.Message(std::string(kMsgParamErrors) + "\r\n" + err, kAppTitle, MsgIcon::Error);
    return FileResult::Failed;
  }
  Bytes bytes = ModuleFileBytes(*packet);
  const bool written = plat::write_file_atomic(target, bytes, 0600, &err);
  WipePasswords(*packet);
  WipePasswords(bytes);
  if (!written) {
    mLog("module file: " + err, true);
    ui_.Message("Не удалось сохранить файл " + target.string(), kAppTitle, MsgIcon::Error);
    return FileResult::Failed;
  }
  // The name as the user typed it, without the extension added for a new file.
  ui_.Message(kMsgSaved + chosen.string(), kAppTitle, MsgIcon::Information);
  return FileResult::Done;
}

Bytes ModuleFileBytes(const Bytes& packet) {
  Bytes b = packet;
  b.resize(kPacketSize, '\0');
  b[off::kChecksum] = char(Checksum(std::string_view(b).substr(0, kPacketSize - 1)));
  return b;
}

void WipePasswords(Bytes& packet) {
  const std::size_t end = std::min(packet.size(), off::kNewPassword + kPasswordSize);
  for (std::size_t i = off::kPassword; i < end; ++i) {
    volatile char* c = &packet[i];
    *c = '\0';
  }
}

// ---------------------------------------------------------------- exchange

void TMainForm::RestartTimer(int interval_ms) {
  timer_.Stop();
  timer_.Restart(interval_ms);
}

bool TMainForm::TargetMatches(const std::string& from_ip) const {
  if (sent_broadcast_) return true;
  const Bytes from = IPToBytes(from_ip);
  for (const auto& t : sent_to_)
    if (t == from) return true;
  return false;
}

void TMainForm::IdUDPServer1UDPRead(std::string_view data, const std::string& from_ip, uint16_t from_port) {
  if (data.empty() || !SumIsValid(data)) return;
  const auto kind = uint8_t(data[0]);
  switch (kind) {
    case kKindTicket: {
      if (data.size() < 4) return;
      if (ExchangeState != esWriteOpen && ExchangeState != esWriteData) return;
      if (!TargetMatches(from_ip)) {
        mLog("ticket from " + from_ip + " ignored: not the module written to");
        return;
      }
      Ticket = GetWord(data, 1);
      ExchangeState = esWriteData;
      RestartTimer(kFirstTickMs);
      return;
    }
    case kKindConfig: {
      if (data.size() != kPacketSize) return;
      const bool in_read = ExchangeState == esRead && TargetMatches(from_ip);
      const bool late_search_reply = search_open_ && ExchangeState == esIdle;
      if (!in_read && !late_search_reply) {
        mLog("configuration from " + from_ip + ":" + std::to_string(from_port) + " ignored");
        return;
      }
      if (ExchangeState == esRead) EndExchange();
      const Bytes reply(data);
      const PacketInfo info = ParsePacket(reply, ParseMode::List);
      if (found.Contains(info.ip, reply)) return;  // the same module answering twice
      if (!found.Visible) {
        found.Visible = true;
        found.PlaceNow = true;
      }
      AddFoundModule(info.ip, info.mac, info.version, reply);
      return;
    }
    case kKindWritten: {
      if (data.size() < 4) return;
      if (ExchangeState != esWriteData || !TargetMatches(from_ip) || GetWord(data, 1) != Ticket) return;
      EndExchange();
      if (f.chkIncMAC) f.txtMAC = IncrementMAC(f.txtMAC);
      ui_.Message(kMsgWritten, kCapWrite, MsgIcon::Information);
      SetLocalIP(f.txtNewLocalIP);
      SetPassword(f.txtNewPassword);
      return;
    }
    default:
      return;
  }
}

bool TMainForm::SendRequest(std::string* err) {
  const std::string ip = BytesToIP(IPToBytes(f.txtLocalIP));
  const auto port = uint16_t(StrToIntSafe(f.txtLocalPort));
  Bytes data;
  switch (ExchangeState) {
    case esRead: data = MakeRequest(kKindRead, f.txtPassword); break;
    case esWriteOpen: data = MakeRequest(kKindWriteOpen, f.txtPassword); break;
    case esWriteData: {
      auto p = BuildPacket(Ticket, err);
      if (!p) return false;
      data = std::move(*p);
      break;
    }
    default: return true;
  }
  const Bytes target = IPToBytes(ip);
  bool known = false;
  for (const auto& t : sent_to_) known = known || t == target;
  if (!known) sent_to_.push_back(target);
  if (is_broadcast(ip)) {
    sent_broadcast_ = true;
    if (ExchangeState == esRead) search_open_ = true;
  }
  return transport_.SendTo(ip, port, data, err);
}

void TMainForm::Timer1Timer() {
  if (AutoRead) {
    AutoRead = false;
    btnReadClick();
    return;
  }
  if (ExchangeState == esIdle) {
    timer_.Stop();
    return;
  }
  RestartTimer(kRetryMs);

  const char* caption = ExchangeState == esRead ? kCapRead : kCapWrite;
  if (f.ProgressBar1 >= kProgressMax) {
    const TExchangeState state = ExchangeState;
    EndExchange();
    ui_.Message(state == esRead ? kMsgReadTimeout : kMsgWriteTimeout, caption, MsgIcon::Warning);
    return;
  }

  f.ButtonsEnabled = false;
  int port = 0;
  const bool ip_ok = IsIPv4(f.txtLocalIP) && !(ExchangeState != esRead && is_broadcast(f.txtLocalIP));
  const bool port_ok = TryStrToIntSafe(f.txtLocalPort, port) && port >= 1 && port <= 65535;
  bool mac_ok = true;
  if (f.chkMAC) {
    const std::string mac = kMACPrefix + f.txtMAC;
    mac_ok = BytesToMAC(MACToBytes(mac)) == mac;
  }
  if (!ip_ok || !port_ok || !mac_ok) {
    EndExchange();
    if (!mac_ok) f.txtMAC = "00-00-00";
    ui_.Message(kMsgBadTarget, caption, MsgIcon::Warning);
  } else if (ExchangeState == esWriteData && !PacketFieldErrors(true).empty()) {
    // the fields were changed after the checks of the write
    const auto errors = PacketFieldErrors(true);
    EndExchange();
    ui_.Message(kMsgParamErrors + join_lines(errors), kAppTitle, MsgIcon::Error);
  } else {
    std::string err;
    if (!SendRequest(&err)) {
      mLog("send: " + err, true);
      EndExchange();
      ui_.Message(kMsgSendFailed, kAppTitle, MsgIcon::Warning);
    }
  }
  ++f.ProgressBar1;
}

// ---------------------------------------------------------------- found modules

void TMainForm::AddFoundModule(const std::string& ip, const std::string& mac, const std::string& ver,
                               const Bytes& reply) {
  if (!found.Add(ip, mac, ver, reply)) {
    mLog("found-modules list full: reply of " + ip + " not listed", true);
    return;
  }
  if (found.FoundCount == 1) tabDEVClick(1);
}

void TMainForm::tabDEVClick(int row) {
  if (row < 1 || row > found.FoundCount) return;
  found.SelectedRow = row;
  ParsePacket(found.Entry(row).Reply, ParseMode::Full);
}

// ---------------------------------------------------------------- about

std::string WindowsVersionText() {
  utsname u{};
  if (::uname(&u) != 0) return "Linux";
  int major = 0, minor = 0, build = 0;
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%s %d.%d (Build %d: %s)", u.sysname, major, minor, build, u.release);
  return buf;
}

}  // namespace jib
