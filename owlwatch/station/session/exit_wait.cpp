#include "exit_wait.h"

#include "map_model.h"

std::string WaitCaption(int mode) {
  switch (mode) {
    case 0: return "Завершение работы. Подождите...";
    case 1: return "Загрузка карты. Подождите...";
    case 2: return "Удаление устройств. Подождите...";
    default: return "Подождите...";
  }
}

bool WaitChecksNodes(int mode) { return mode == 0 || mode == 2; }

TCloseCheck Check_Close(int mode, bool list) {
  TCloseCheck r;
  if (!WaitChecksNodes(mode)) return r;
  bool any = false;
  IPollControl& poll = PollControl();
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    if (!d.Used) continue;
    any = true;
    if (!d.DelReq) poll.NeedDest(n);
    // The exit starts the threads' ends itself: it must not wait for the tick, which
    // does nothing before a login and comes only once a second.
    if (mode == 0 && d.DelReq && !d.DelStarted) poll.DelStart(n);
    if (list) r.lines.push_back("[" + std::to_string(n) + "] " + d.Thr.IP.str() + " " + d.Name.str());
  }
  r.done = !any;
  return r;
}
