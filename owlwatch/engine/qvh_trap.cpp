/*
 * Turns a trap datagram into slot levels, a node alarm state and their events. QVHTRAP_UDP_RECVD
 * finds the node, has QVH_DECODE build a frame from the bytes alone, logs its debug lines and
 * passes it to QVH_APPLY, where the node data changes. A frame counts as the full picture of the
 * node: a present slot without an alarm item goes back to level 0. An event is written only when a
 * level or the state changes.
 */
#include "qvh_trap.h"

#include "traps.h"

#include <array>

#include "mlog.h"
#include "notify.h"
#include "str_utils.h"
#include "text/cp1251.h"

namespace {

// Byte k (from 1); -1 past the end.
int At(std::string_view b, std::size_t k) { return k >= 1 && k <= b.size() ? static_cast<unsigned char>(b[k - 1]) : -1; }

// At gives -1 for an absent byte, so a short datagram fails a byte test before the length formula
// uses bytes 11 and 12. With byte 11 = 2 and byte 12 = 5 the size must be 13 + 5 + 250 = 268.
bool FrameChecks(std::string_view b, TQvhFrame& f) {
  if (At(b, 1) != 1) {
    f.Err = "Type msg<>1";
  } else if (At(b, 3) != 0 || At(b, 4) != 0 || At(b, 5) != 0 || At(b, 6) != 0) {
    f.Err = "No 3Null ";
  } else if (At(b, 13) != 0) {
    f.Err = "byte13<>0";
  } else if (b.size() != std::size_t(13 + At(b, 12) + 250 * ((At(b, 11) >> 1) & 0x3F))) {
    f.Err = "ErrorLen";
  }
  return f.Err.empty();
}

}  // namespace

TQvhFrame QVH_DECODE(std::string_view b) {
  TQvhFrame f;
  if (!FrameChecks(b, f)) {
    f.Lines.push_back("ERR = " + f.Err);
    return f;
  }
  f.Ok = true;
  f.Seq = At(b, 2);
  f.MsgType = At(b, 10);
  f.Lines.push_back("QVH seq=" + std::to_string(f.Seq) + " type=" + std::to_string(f.MsgType));
  std::size_t k = 14;
  while (k + 1 <= b.size()) {  // the header and at least one more byte
    const int head = At(b, k);
    TQvhItem it;
    // A header of 0x23 gives type 1, slot 3.
    it.Type = head >> 5;
    it.Slot = head & 0x1F;
    if (it.Slot < 1 || it.Slot > SLOT_MAX) {
      f.Lines.push_back("Slot " + std::to_string(it.Slot) + " вышел за пределы. Приведен.");
      // Slot 0 becomes 1 and a number above SLOT_MAX becomes SLOT_MAX, because QVH_APPLY indexes
      // its arrays with it.
      it.Slot = it.Slot < 1 ? 1 : SLOT_MAX;
    }
    const int d1 = At(b, k + 1), d2 = At(b, k + 2);
    // Stays 0 when the item's bytes run out, which ends the decoding below.
    std::size_t next = 0;
    switch (it.Type) {
      case 0:
        it.Level = 1, it.Alarm = true, next = k + 2;
        break;
      case 1:
      case 4:
        if (d2 < 0) break;  // cut short
        it.Level = it.Type == 1 ? 1 : 0;
        it.Alarm = it.Type == 1;
        it.Text = (it.Type == 1 ? "авария на порту " + std::to_string(d1) : "Состояние порта: " + std::to_string(d2));
        next = k + 3;
        break;
      case 2:
        it.Level = 0, it.Text = "Состояние платы: " + std::to_string(d1), next = k + 2;
        break;
      case 5:
      case 6: {
        // The loop condition keeps k + 1 within the size, so substr cannot throw; the text may be
        // empty.
        const std::size_t from = k + 1;  // 0-based: the text follows the state byte
        const std::size_t gt = b.find('>', from);
        const std::string_view raw = b.substr(from, gt == std::string_view::npos ? std::string_view::npos : gt - from);
        it.Level = it.Type == 5 ? 1 : 2;
        it.Alarm = true;
        it.Text = (it.Type == 5 ? "Авария платы: " : "Состояние платы: ") + plat::cp1251_to_utf8(raw);
        // gt counts from 0 and k from 1: the ">" is byte gt + 1, the next header byte gt + 2.
        // Without a ">" the text runs to the end and the loop stops.
        next = gt == std::string_view::npos ? b.size() + 1 : gt + 2;  // past the ">"
        break;
      }
      default:
        // The length of such an item is not known, so the next header cannot be found. Items
        // already read stay and Ok stays true.
        f.Lines.push_back("Unknown type");
        return f;
    }
    if (next == 0) {
      f.Lines.push_back("item cut short");
      return f;
    }
    f.Items.push_back(std::move(it));
    k = next;
  }
  return f;
}

std::string QVH_EVENT_TEXT(const TQvhItem& item) {
  return item.Text.empty() ? "Трап ЩВХ: общая авария платы" : "Трап ЩВХ: " + item.Text;
}

namespace {

// TRAP_QVH_SET_NEW_ALR_SLOT
void SetSlotLevel(T3UDev& d, int slot, int level, const std::string& text) {
  TSLOTS& s = d.Slots[slot];
  if (!s.Present || s.AlrLevel == level) return;
  s.AlrLevel = level;
  Notify().WriteErrorLog_ALR(d, slot, level, Now(), text, true);
}

}  // namespace

void QVH_APPLY(int node, T3UDev& d, const TQvhFrame& frame) {
  // A rejected frame has no items; applying it would reset every present slot to 0.
  if (!frame.Ok) return;
  std::array<bool, SLOT_MAX + 1> marked{};
  for (const TQvhItem& it : frame.Items) {
    SetSlotLevel(d, it.Slot, it.Level, QVH_EVENT_TEXT(it));
    if (it.Alarm) marked[std::size_t(it.Slot)] = true;
  }
  bool any = false;
  for (int s = 1; s <= SLOT_MAX; ++s) {
    // An alarm item for an absent slot does not raise the node's alarm.
    if (!d.Slots[s].Present) continue;
    if (marked[std::size_t(s)])
      any = true;
    else
      SetSlotLevel(d, s, 0, QVH_EVENT_TEXT(TQvhItem{}));
  }
  // TRAP_QVH_SET_NEW_ALR_DEV
  const TAlrState state = any ? ALRS_PRESENT : ALRS_NONE;
  if (d.AlrState == state) return;
  d.AlrState = state;
  Notify().WriteErrorLog_ALR(d, 0, state, Now(), "Трап ЩВХ: Общая авария блока", true);
  if (state == ALRS_PRESENT) Notify().AlertMsg(node, "Общая авария блока(по трапу ЩВХ)");
}

void QVHTRAP_UDP_RECVD(const std::string& sender, std::string_view datagram) {
  const int node = TRAP_SENDER_NODE(sender);
  if (node == 0) return;
  T3UDev& d = DEVS[node];
  const TQvhFrame f = QVH_DECODE(datagram);
  for (const std::string& line : f.Lines) mLog(node, line);
  QVH_APPLY(node, d, f);
}
