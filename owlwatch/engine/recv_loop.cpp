// The receive side of polling, all on the main thread: the steps of the poll threads
// (OnResHTTP), the receive timer that drains the released buffers (TimerRecvTimer) and
// the link verdict (DEV_CHECK_ANS_OR_NO).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "answers.h"
#include "cfg_globals.h"
#include "mlog.h"
#include "notify.h"
#include "poll_hooks.h"
#include "reg_list.h"
#include "poll_threads.h"
#include "http_api.h"
#include "session.h"
#include "str_utils.h"
#include "thr_http.h"

namespace {

const char* const kLinkUp = "Связь с устройством установлена";
const char* const kLinkLost = "Потеря связи с устройством";

bool IsHttpKind(int kind) { return kind == NK_3U || kind == NK_REG || kind > NK_TP; }

// HTTP status of the answer waiting in each node's receive buffer, and its JSON when the
// poll thread has read it already.
long g_buf_status[DEV_MAX + 1];
std::unique_ptr<TAnswerRead> g_buf_read[DEV_MAX + 1];

void CallGetInf(int node, T3UDev& dev, bool has_answer, const std::string& text, long status = 200) {
  const TPollHooks& h = PollHooks();
  if (!h.GetInf && !h.GetInfHttp) return;
  try {
    if (has_answer && h.GetInfHttp)
      h.GetInfHttp(node, dev, status, text);
    else if (h.GetInf)
      h.GetInf(node, dev, has_answer, text);
  } catch (const std::exception& e) {
    mLog(node, std::string("answer not decoded: ") + e.what(), true);
  } catch (...) {
    mLog(node, "answer not decoded", true);
  }
}

// One answer of an HTTP node. The engine's own decoding judges it first: an answer that
// cannot be read is a failed exchange (no reset of the count). Any other answer resets
// the count before it is judged, so an answer never declares the link lost.
void TakeHttpAnswer(int node, T3UDev& dev, const std::string& text, long status,
                    std::unique_ptr<TAnswerRead> read) {
  const TPollHooks& h = PollHooks();
  if (h.GetInfHttp != &PAK_GET_INF_HTTP) {
    dev.NoAns = 0;
    CallGetInf(node, dev, true, text, status);
    return;
  }
  try {
    if (!read || read->status != status || read->body_size != text.size())
      read = std::make_unique<TAnswerRead>(ANSWER_READ(status, text));
    if (ANSWER_UNREADABLE(*read)) {
      PAK_GET_INF_UNREADABLE(node, dev, text, read->logged);
      return;
    }
    dev.NoAns = 0;
    PAK_GET_INF_READ(node, dev, text, *read);
  } catch (const std::exception& e) {
    mLog(node, std::string("answer not decoded: ") + e.what(), true);
  } catch (...) {
    mLog(node, "answer not decoded", true);
  }
}

// The kind's no-answer limit has been reached (the first verdict can be given).
bool LimitReached(const T3UDev& d) {
  if (IsUdpKind(d.DevType)) return d.NoAns >= uint32_t(std::max(0, CFG_2U_REQ_COUNTER));
  if (d.DevType == NK_OTHER) return d.NoAns >= uint32_t(std::max(0, CFG_ALIEN_REQ_COUNTER));
  return int64_t(d.NoAns) > int64_t(CFG_3U_REQ_COUNTER);
}

// The frames of a UDP-kind node gathered in its receive buffer go to the outside
// decoder: checked, then sent on when the number in the line and the channel are the
// node's.
void DrainUdpFrames(int node, T3UDev& d, TBUFS& b) {
  auto extract = PollHooks().ExtractMsg;
  if (!extract) return;
  const std::string pair = std::string(d.Thr.Pair);
  const bool both = pair == "AB";
  const int wanted = pair == "B" ? 1 : 0;
  std::string frame;
  while (extract(b.Buf, frame)) {
    unsigned char x = 0;
    for (unsigned char c : frame) x ^= c;
    if (x != 0 || frame.size() < 2) continue;
    mLog(node, "  UDP extract pak: " + sBinToH(frame));
    const auto addr = static_cast<unsigned char>(frame[1]);
    if (127 - (addr & 0x7F) != d.Thr.Trakt) continue;
    d.NoAns = 0;
    if (both || int(addr >> 7) == wanted) {
      if (auto send = PollHooks().SendUdpMonitor) send(node, frame);
    }
  }
}

}  // namespace

void DEV_CHECK_ANS_OR_NO(int node, T3UDev& dev) {
  bool up = dev.LinkOK;
  if (IsUdpKind(dev.DevType)) {
    up = int64_t(dev.NoAns) < int64_t(CFG_2U_REQ_COUNTER);
  } else if (dev.DevType == NK_OTHER) {
    up = int64_t(dev.NoAns) < int64_t(CFG_ALIEN_REQ_COUNTER);
    if (up) dev.AlrState = ALRS_NONE;
  } else if (dev.DevType == NK_REG) {
    up = dev.LinkOK;
  } else {
    up = int64_t(dev.NoAns) <= int64_t(CFG_3U_REQ_COUNTER);
  }
  if (up != dev.LinkOK) {
    dev.AlrMasked = false;
    if (up) {
      Notify().WriteErrorLog_ALR(dev, -1, AL_NORMA, Now(), kLinkUp, true);
      Notify().PlayNormaSound();
    } else {
      Notify().WriteErrorLog_ALR(dev, -1, AL_AVARIA, Now(), kLinkLost, true);
      if (auto off = PollHooks().RegAllDkOff) off(node, dev);
      dev.AlrState = ALRS_UNKNOWN;
      dev.Alarms.clear();
      Notify().AlertMsg(node, NOW_STAMP_TEXT + " " + kLinkLost);
    }
  }
  dev.LinkOK = up;
}

void OnResHTTP(TThrHttp* sender, int node, TThrCmd step, std::string& Data, std::string& Err) {
  if (node < 1 || node > DEV_MAX) {
    mLog("Error ID " + std::to_string(node) + " msg=" + API_MaskSecrets(Data) + " err=" + Err +
             " cmd=" + std::to_string(int(step)),
         true);
    Err.clear();
    return;
  }
  T3UDev& dev = DEVS[node];
  TBUFS& buf = DEV_BUFS[node];
  if (!Err.empty()) {
    mLog(node, "Error " + Err, true);
    if (Err == "no answer" && dev.Used) CallGetInf(node, dev, false, std::string());
    Err.clear();
    return;
  }
  Err.clear();
  if (DEBUG_MODE.load(std::memory_order_relaxed))
    mLog(node, "THR Notify CMD=" + std::to_string(int(step)) + "(0-getcmd,1-recvd data,2-checkbufs) " +
                   API_MaskSecrets(Data));
  switch (step) {
    case THR_GETCMD: {
      std::string next;
      if (auto fn = PollHooks().SetCmd; fn && dev.Used) {
        try {
          next = fn(node, dev);
        } catch (const std::exception& e) {
          mLog(node, std::string("no request: ") + e.what(), true);
          next.clear();
        } catch (...) {
          next.clear();
        }
      }
      Data = std::move(next);
      if (!Data.empty() && DEBUG_MODE.load(std::memory_order_relaxed))
        mLog(node, "  thr_getcmd -> new msg=" + API_MaskSecrets(Data));
      break;
    }
    case THR_RECVD: {
      if (!dev.Used) break;
      if (DEBUG_MODE.load(std::memory_order_relaxed)) mLog(node, " THR Notify RCVD " + API_MaskSecrets(Data));
      if (IsUdpKind(dev.DevType)) {
        if (buf.Buf == "Yes" || buf.Buf == "No") buf.Buf.clear();  // a stale ping result
        if (NO_MONITOR.load()) buf.Buf = Data;
      } else {
        // The thread sets Data anew before it is used again: the answer moves over.
        buf.Buf.swap(Data);
        Data.clear();
        g_buf_status[node] = sender && sender->HttpStatus > 0 ? sender->HttpStatus : 200;
        g_buf_read[node] = sender ? std::move(sender->Read) : nullptr;
      }
      buf.Len = int32_t(std::min<std::size_t>(buf.Buf.size(), INT32_MAX));
      break;
    }
    case THR_CHECKBUF:
      if (buf.Len > 0) {
        Err = "buf not processed";
        mLog(node, "************* buf not processed ***************  ");
      }
      break;
    case THR_END:
      if (DEV_THREADS[node] != sender) {
        mLog(node, "thread end of a former thread: node kept", true);
        break;
      }
      DEV_THREADS[node] = nullptr;
      Notify().Thr_Panel_Destroy(node);
      break;
  }
}

namespace {

// One node's part of a receive pass.
void RecvNode(int n) {
  T3UDev& d = DEVS[n];
  if (!d.Used) return;
  TBUFS& b = DEV_BUFS[n];
  try {
    if (b.Len > 0) {
      b.Len = 0;
      if (IsHttpKind(d.DevType)) {
        std::string text;
        text.swap(b.Buf);
        TakeHttpAnswer(n, d, text, g_buf_status[n], std::move(g_buf_read[n]));
      } else if (d.DevType == NK_OTHER) {
        std::string text;
        text.swap(b.Buf);
        if (text == "Yes") {
          d.NoAns = 0;
          fInc(d.Thr.AnsCount);
        } else {
          fInc(d.NoAns);
        }
        DEV_CHECK_ANS_OR_NO(n, d);
      } else if (NO_MONITOR.load()) {
        // Only pinged: no boards to show.
        DEV_CLEAR_SLOTS(d);
        d.AlrState = ALRS_NONE;
        if (b.Buf == "Yes")
          d.NoAns = 0;
        else
          fInc(d.NoAns);
      } else {
        DrainUdpFrames(n, d, b);
      }
    }
    if (d.Pending && (d.NoAns == 0 || LimitReached(d))) d.Pending = false;
  } catch (const std::exception& e) {
    mLog(n, std::string("receive loop: ") + e.what(), true);
  } catch (...) {
    mLog(n, "receive loop: unknown error", true);
  }
}

bool g_recv_busy = false;

}  // namespace

void TimerRecvTimer() {
  if (g_recv_busy) return;
  g_recv_busy = true;
  struct Release {
    ~Release() { g_recv_busy = false; }
  } release;
  const TRegNodeScan regenerators;  // looked up once for the whole pass
  for (int n = 1; n <= DEV_MAX; ++n) RecvNode(n);
}

void RecvTakeNow(int node) {
  if (g_recv_busy || node < 1 || node > DEV_MAX) return;
  g_recv_busy = true;
  struct Release {
    ~Release() { g_recv_busy = false; }
  } release;
  RecvNode(node);
}
