/*
 * Routes engine reports through one pointer that starts at a do-nothing object, and defines the
 * station globals with their starting values.
 */
#include "notify.h"

namespace {

// SetNodeTreeText needs no override: its base body is already empty.
class SilentNotify final : public TStationNotify {
 public:
  void WriteErrorLog_ALR(T3UDev&, int, int, TDateTime, const std::string&, bool) override {}
  void AlertMsg(int, const std::string&) override {}
  void PlayNormaSound() override {}
  void WriteParamExcel(T3UDev&, int, int) override {}
  void Thr_Panel_Destroy(int) override {}
  std::string NodeGroupName(int) override { return {}; }
  void ClearGroupSurvey(int) override {}
  void ShowWarning(const std::string&) override {}
};

SilentNotify g_silent;
TStationNotify* g_notify = &g_silent;

}  // namespace

TStationNotify& Notify() { return *g_notify; }
// Takes no ownership: a target must outlive its installation.
void SetStationNotify(TStationNotify* target) { g_notify = target ? target : &g_silent; }

int CUR_DEV = 0;
bool NODE_WINDOW_VISIBLE = false;
bool IS_ADMIN = false;
// Starting true makes Ask choose the ping step for UDP kinds until this is cleared.
std::atomic<bool> NO_MONITOR{true};
std::string NOW_TIME_TEXT = "00:00:00";
std::string NOW_DATE_TEXT = "01.01.2000";
std::string NOW_STAMP_TEXT = "01.01.2000 00:00:00";
