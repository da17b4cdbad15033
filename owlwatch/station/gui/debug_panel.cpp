/*
 * Builds the debug panel's controls and runs its actions. Button handlers either forward to a
 * callback in Actions, which is skipped when unset, or call a method that first asks check_admin.
 * A request goes from the edit line to a worker thread, which reports through mLog. The main
 * thread and that worker share sending_, which blocks a second start, and abort_, which cuts the
 * work short. The JSON test is a plain function from text to lines, so it needs no window.
 */
#include "debug_panel.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "http_api.h"
#include "json_lenient.h"
#include "mlog.h"
#include "net/http_client.h"
#include "text/cp1251.h"
#include "ui_dialogs.h"

namespace {

// Holds keys with and without a leading dot, the same spellings that DebugJsonLines looks up.
const char kSampleOverride[] =
    "{\"cmd\":\"getMIBOverride\",\"slot\":3,\"MIBOverride\":{\".3.0\":\"Порт 1\",\".6.1.1.0\":\"Вход\","
    "\"6.1\":\"Выход\"}}";

std::string InitialRequest() { return "http://192.168.0.100" + API_LOGIN_PATH("admin", "admin"); }

}  // namespace

// Even an empty object "{}" yields the obj, mib and four lookup lines, so an empty result can only
// mean that the text did not parse as an object. The sample gives nine lines: two dumps, four
// lookups and one for each of its three top-level members.
std::vector<std::string> DebugJsonLines(const std::string& answer) {
  std::vector<std::string> out;
  const auto obj = JsonParseObject(answer);
  if (!obj) return out;
  const TJson* mib = JFind(*obj, "MIBOverride");
  out.push_back("obj=" + obj->dump());
  out.push_back("mib=" + JText(mib));
  for (const char* key : {".3.0", ".6.1.1.0", "6.1", "cmd"}) {
    // The inner object is searched first, then the top level. In the sample ".3.0" is found inside
    // MIBOverride, while "cmd" is missing there and comes from the outer object.
    const TJson* v = mib ? JFind(*mib, key) : nullptr;
    if (!v) v = JFind(*obj, key);
    out.push_back(std::string("[") + key + "]=" + JText(v));
  }
  for (auto it = obj->begin(); it != obj->end(); ++it) {
    const std::string value = JText(&it.value());
    out.push_back("[]=" + value + " " + it.key() + " " + value);
  }
  return out;
}

TDebugPanel::TDebugPanel(wxWindow* parent, Actions actions) : wxPanel(parent), actions_(std::move(actions)) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Debug");
  wxWindow* b = box->GetStaticBox();
  auto* row1 = new wxBoxSizer(wxHORIZONTAL);
  EditDebug = new wxTextCtrl(b, wxID_ANY, W(InitialRequest()), wxDefaultPosition, wxSize(380, -1));
  DebugBut1 = new wxButton(b, wxID_ANY, "Send");
  EditDebug2 = new wxTextCtrl(b, wxID_ANY, W(kSampleOverride), wxDefaultPosition, wxSize(260, -1));
  ButTest2 = new wxButton(b, wxID_ANY, "ButTest2");
  for (wxWindow* w : std::initializer_list<wxWindow*>{EditDebug, DebugBut1, EditDebug2, ButTest2})
    row1->Add(w, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
  auto* row2 = new wxBoxSizer(wxHORIZONTAL);
  ButTest = new wxButton(b, wxID_ANY, "ButTest");
  row2->Add(ButTest, 0, wxALL, 2);
  struct Move { const char* caption; int dx, dy; };
  for (const Move m : {Move{"<<", -10, 0}, Move{">>", 10, 0}, Move{"^ ", 0, -10}, Move{"v ", 0, 10}}) {
    auto* btn = new wxButton(b, wxID_ANY, m.caption, wxDefaultPosition, wxSize(36, -1));
    // The handler copies m because the loop variable is gone by the time of a click; "^ " thus
    // keeps (0, -10).
    btn->Bind(wxEVT_BUTTON, [this, m](wxCommandEvent&) { MoveClick(m.dx, m.dy); });
    row2->Add(btn, 0, wxALL, 2);
    MoveButtons.push_back(btn);
  }
  ButActionLog = new wxButton(b, wxID_ANY, W("Журнал активности пользователей"));
  ButAlarmLog = new wxButton(b, wxID_ANY, W("Журнал аварий"));
  row2->Add(ButActionLog, 0, wxALL, 2);
  row2->Add(ButAlarmLog, 0, wxALL, 2);
  box->Add(row1);
  box->Add(row2);
  SetSizer(box);

  ButTest->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (actions_.test) actions_.test();
  });
  DebugBut1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DebugBut1Click(); });
  ButTest2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ButTest2Click(); });
  ButActionLog->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (actions_.action_log) actions_.action_log();
  });
  ButAlarmLog->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (actions_.alarm_log) actions_.alarm_log();
  });
  // A click on the panel's frame opens the activity view, as the frame always did.
  b->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (actions_.action_log) actions_.action_log();
  });
}

// The worker uses this panel's members, so it must end before they are destroyed. Raising abort_
// before the join keeps the wait short.
TDebugPanel::~TDebugPanel() {
  abort_ = true;
  WaitSend();
}

void TDebugPanel::WaitSend() {
  if (worker_.joinable()) worker_.join();
}

bool TDebugPanel::DebugBut1Click() {
  if (actions_.check_admin && !actions_.check_admin()) return false;
  if (sending_) {
    mLog("Send: предыдущий запрос ещё выполняется", true);
    return false;
  }
  const std::string url = U(EditDebug->GetValue());
  if (url.rfind("http://", 0) != 0) {
    mLog("Send: нужен адрес вида http://...", true);
    return false;
  }
  // A finished worker stays joinable until it is joined, and assigning to a joinable std::thread
  // terminates the program. The join also comes before abort_ is cleared, so no earlier run can
  // miss its abort.
  WaitSend();
  sending_ = true;
  abort_ = false;
  // The address is captured by value, so the worker does not touch the edit control, which belongs
  // to the main thread.
  worker_ = std::thread([this, url] {
    plat::HttpOptions o;
    o.user_agent = API_USER_AGENT;
    o.abort = &abort_;
    plat::HttpClient client(o);
    auto request = [&](const std::string& u) {
      const plat::HttpResult r = client.get(u);
      if (r.ok) mLog("<<<ans=" + API_MaskSecrets(r.body), true);
      else mLog("<<<ans= (" + r.error + ")", true);
    };
    mLog(">>> s=" + API_MaskSecrets(url), true);
    request(url);
    // An abort during the first request skips the encoded one.
    if (!abort_) {
      const std::string encoded = plat::Url_Encode(url);
      mLog("URLENCODE >>>s=" + API_MaskSecrets(encoded), true);
      request(encoded);
    }
    sending_ = false;
  });
  return true;
}

bool TDebugPanel::MoveClick(int dx, int dy) {
  if (actions_.check_admin && !actions_.check_admin()) return false;
  if (actions_.move) actions_.move(dx, dy);
  return true;
}

bool TDebugPanel::ButTest2Click() {
  if (actions_.check_admin && !actions_.check_admin()) return false;
  const std::vector<std::string> lines = DebugJsonLines(U(EditDebug2->GetValue()));
  if (lines.empty()) mLog("obj= (не JSON-объект)", true);
  for (const std::string& l : lines) mLog(l, true);
  return true;
}
