// The station side of the engine for tests: records every report the engine makes, and
// removes a node the way the station does once its poll thread has ended.
#pragma once

#include <string>
#include <vector>

#include "node_model.h"
#include "notify.h"

namespace test_support {

struct NotifyEvent {
  int node;
  int slot;
  int level;
  std::string text;
};

class RecordingNotify : public TStationNotify {
 public:
  void WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime, const std::string& text, bool) override;
  void AlertMsg(int node, const std::string& text) override { alerts.push_back({node, 0, 0, text}); }
  void PlayNormaSound() override { ++norma; }
  void WriteParamExcel(T3UDev&, int, int) override {}
  void Thr_Panel_Destroy(int node) override;
  std::string NodeGroupName(int) override { return {}; }
  void ClearGroupSurvey(int node) override { survey_cleared.push_back(node); }
  void SetNodeTreeText(int node, const std::string& text) override { tree_texts.push_back({node, 0, 0, text}); }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }

  // The node number of a record of DEVS (0 for none).
  static int NodeOf(const T3UDev& dev);
  // Texts of node's reports, in order.
  std::vector<std::string> texts(int node) const;
  // Reports of this level and text.
  int count(int level, const std::string& text) const;

  std::vector<NotifyEvent> events, alerts, tree_texts;
  std::vector<int> destroyed, survey_cleared;
  std::vector<std::string> warnings;
  int norma = 0;
};

}  // namespace test_support
