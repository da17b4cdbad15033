// The label side of the group map without a window: parameter labels (the dialog's
// lists, adding with placement around the plate, changing around the same centre, the
// threshold test, the refresh of the 1 s tick, the drag kept on a circle) and the
// statistic labels (the board and parameter lists of the tool bar, "Отобразить" and the
// refresh of their texts).
//
// Main thread only. Works on PARAM_LABELS, NODE_CTLS[].StatLabel and the node records;
// widths are measured through the map view (MapView().TextWidth) with the label font.
#pragma once

#include <string>
#include <vector>

#include "map_model.h"

// ---------------------------------------------------------------------------------
// Parameter labels
// ---------------------------------------------------------------------------------

// The threshold test: empty texts are never past; two decimal numbers (with "," or "."
// as the separator, whatever the locale) are past when value < border; other texts when
// they differ.
bool checkMeasure(const std::string& value, const std::string& border);
bool checkMeasure(int index);
// Reads a decimal number with "," or "." as the separator; false for anything else.
bool ReadDecimal(const std::string& text, double& out);

// The text of a label: parameter name, " = " and value.
std::string LabelText(const TParamLabel& l);
// Every label's text, width and red mark from the node records. Returns how many labels
// look different now (their text or mark changed).
// Labels not shown get their text only; MeasureShownLabels sizes them once shown.
int RefreshLabels();
void MeasureShownLabels();

// The dialog's lists (TLabelForm).
struct TLabelFormModel {
  int edit_index = -1;       // EDIT_INDEX: -1 adds, else the label changed
  int node = 0;              // CUR_DEV when adding, the label's node when changing
  std::vector<std::string> boards;
  std::vector<int> slots;    // LABEL_SLOTS: the slot of each board line
  std::vector<std::string> params;
  int board = -1, param = -1;  // selected lines, -1 none
  std::string measure;       // the threshold text

  // FormShow: for adding (index -1, node) or changing (index of a label).
  void Show(int index, int add_node);
  // Click_Check_2: the parameters of the selected board.
  void BoardClick();
  std::string Caption() const { return edit_index < 0 ? "Добавить метку" : "Изменить метку"; }
  std::string Button() const { return edit_index < 0 ? "Добавить" : "Изменить"; }
  // AddBtnClick: adds or changes the label; false (nothing done) without a parameter.
  bool Apply();
};

// A label's place around its plate once it is entry c of the table.
void PlaceNewLabel(int index);

// The drag of a parameter label (limit d + 300) or a statistic label (limit d).
struct TLabelDrag {
  bool active = false;
  bool stat = false;
  int index = -1;  // label index, or the node of a statistic label
  TMapCtl circle;  // the dotted circle Radius
};
TLabelDrag LabelDragStart(int index, bool stat);
// Centres the label on mouse point m kept inside the allowed circle.
void LabelDragTo(const TLabelDrag& drag, TPoint m);

// ---------------------------------------------------------------------------------
// Statistic labels
// ---------------------------------------------------------------------------------

struct TStatSel {
  std::string board, param;
};
extern TStatSel STAT_SEL;

// BrdBox: "---" then the model names of the present boards of the group's nodes (no repeats).
std::vector<std::string> StatBoards(int group);
// AddBrd: the lines to append to the current ones.
std::vector<std::string> StatBoardsToAdd(int group, const std::vector<std::string>& current);
// PrmBox after a board choice: "---" then the parameter names of that board model.
std::vector<std::string> StatParams(int group, const std::string& board);
// The statistic text of a node for the selection ("" when nothing matches).
std::string StatText(int node, const TStatSel& sel);
// "Отобразить": STAT_SEL set and every statistic label of the group filled or hidden.
void ShowStatLabels(int group, const std::string& board, const std::string& param);
// The 1 s refresh of the shown statistic labels; returns how many changed.
int RefreshStatLabels(int group);
