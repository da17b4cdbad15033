/*
 * Turns the text of a data record into an update of remembered device state, then answers with a
 * copy of that whole state. Answer checks the framing, decodes the payload, finds the device by
 * address, line number and pair, applies a unit or slot answer, and works out the alarms afresh.
 * The map keeps devices between calls, so a slot answer builds on earlier records. Nothing here
 * locks the map, so callers must serialize their calls.
 */
#include "fake_decoder.h"

#include <cstdint>

#include "udpdev_payload.h"

namespace fakedec {

namespace {

// The parameters of an answer; a TP unit's sensor string becomes its eight sensors
// "Датчик 1" .. "Датчик 8" reading "Норма" or "Авария".
void TakeParams(TDecoderSlot& s, const std::vector<udpdev::Param>& params) {
  s.Params.clear();
  for (const udpdev::Param& p : params) {
    if (p.name == udpdev::kSensors) {
      for (std::size_t i = 0; i < p.value.size() && i < 8; ++i)
        s.Params.push_back({"Датчик " + std::to_string(i + 1), p.value[i] == '1' ? "Авария" : "Норма", ""});
      continue;
    }
    s.Params.push_back({p.name, p.value, p.unit});
  }
  if (s.Params.size() > std::size_t(DEC_PARAMS)) s.Params.resize(std::size_t(DEC_PARAMS));
  s.ParCount = int32_t(s.Params.size());
}

}  // namespace

bool FakeDecoder::Answer(const TDecoderRec& in, TDecoderRec& out, double now) {
  // "~" address command payload check "~"
  const std::string& t = in.Text;
  if (t.size() < 5 || t.front() != '~' || t.back() != '~') return false;
  // Strips three characters in front and two behind: "~ACxyzK~" has 8, so substr(3, 3) leaves
  // "xyz". The shortest accepted text, 5 characters, gives an empty payload.
  const udpdev::Answer a = udpdev::DecodePayload(std::string_view(t).substr(3, t.size() - 5));
  if (a.kind == 0) return false;

  const std::string key = in.IP + "/" + std::to_string(in.Trakt) + "-" + in.Pair;
  auto it = devices_.find(key);
  if (it == devices_.end()) it = devices_.emplace(key, in).first;  // first contact: the station's view
  TDecoderRec& st = it->second;

  TDecoderSlot& own = st.Slot(22);
  if (a.kind == 'U') {
    own.Present = 1;
    own.Name = a.model;
    TakeParams(own, a.params);
    // A slot the unit no longer lists is reset, so its old name and alarm cannot linger; a listed
    // one keeps its data until its own 'S' answer.
    for (int k = 1; k <= 21; ++k) {
      bool present = false;
      for (int s : a.slots) present |= s == k;
      TDecoderSlot& s = st.Slot(k);
      if (!present) s = TDecoderSlot{};
      s.Present = present ? 1 : 0;
    }
    // Must follow the loop, which wipes slot 21 when it is not listed.
    if (a.model == "UPS") st.Slot(21).Code = 132;
  } else if (a.kind == 'S' && a.slot >= 1 && a.slot <= 21) {
    TDecoderSlot& s = st.Slot(a.slot);
    s.Present = 1;
    s.Name = a.name;
    s.AlrLevel = uint16_t(a.level);
    s.LastAlarm = a.alarm;
    TakeParams(s, a.params);
  }

  const bool ups = st.Slot(21).Code == 132;
  const bool tp = own.Name == "TP-N";
  bool alarms = false;
  st.AlrCount = 0;
  for (int k = 1; k <= DEC_SLOTS; ++k) {
    const TDecoderSlot& s = st.Slot(k);
    if (!s.Present || s.AlrLevel == 0) continue;
    alarms = true;
    if (ups && st.AlrCount < DEC_ALARMS)
      st.Alarms[std::size_t(st.AlrCount++)] = {now, k, s.LastAlarm.empty() ? "АВАРИЯ" : s.LastAlarm, s.AlrLevel, ""};
  }
  // Parameters 0 and 1 are skipped; only 2 to 9 can raise the alarm.
  if (tp)
    for (std::size_t i = 2; i < own.Params.size() && i < 10; ++i) alarms |= own.Params[i].Value == "Авария";
  st.HasAlarms = alarms ? 1 : 0;

  // The overrides below touch only the reply, not the remembered state.
  out = st;
  out.Cmd = DEC_CMD_DATA;
  out.Text.clear();
  out.DevNum = in.DevNum;
  out.Tick = in.Tick;
  out.NoAns = 0;
  out.AnsCount = in.AnsCount < INT32_MAX ? in.AnsCount + 1 : in.AnsCount;
  return true;
}

}  // namespace fakedec
